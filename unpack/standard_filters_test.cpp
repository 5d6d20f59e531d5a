// The native standard-filter routines on hand-made blocks: the cases their rules single out,
// the size limits, and parameters that would reach outside the block.
#include "unpack/standard_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "unpack/filter_vm.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Machine memory with a block at 0 and the global words a record sets; runs one routine.
struct Memory {
  Bytes mem = Bytes(vm::kMemorySize + vm::kSpareBytes, 0xCC);
  uint32_t regs[8] = {};
  Bytes block;
  void Run(StandardFilter type, const Bytes& data, uint32_t r0 = 0, uint32_t r1 = 0,
           uint32_t written = 0) {
    block = data;
    std::copy(data.begin(), data.end(), mem.begin());
    regs[0] = r0;
    regs[1] = r1;
    regs[3] = vm::kGlobalAddress;
    regs[4] = static_cast<uint32_t>(data.size());
    regs[6] = written;
    Store32(&mem[vm::kGlobalAddress + vm::kBlockLengthWord], regs[4]);
    Store32(&mem[vm::kGlobalAddress + vm::kOutputPosWord], 0);
    RunStandardFilter(type, mem.data(), regs);
  }
  uint32_t Pos() const { return Load32(&mem[vm::kGlobalAddress + vm::kOutputPosWord]); }
  uint32_t Size() const { return Load32(&mem[vm::kGlobalAddress + vm::kBlockLengthWord]); }
  Bytes Output() const { return Bytes(mem.begin() + Pos(), mem.begin() + Pos() + Size()); }
};

Bytes Call(uint8_t opcode, uint32_t operand, size_t before = 0, size_t after = 0) {
  Bytes b(before, 0x90);
  b.push_back(opcode);
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(operand >> (8 * i)));
  b.insert(b.end(), after, 0x90);
  return b;
}

uint32_t OperandAt(const Bytes& b, size_t i) { return Load32(&b[i]); }

TEST(StandardFiltersTest, CallOperandsBecomeRelative) {
  const struct {
    uint32_t operand;
    uint32_t written;  // file offset of the block
    uint32_t expected;
  } cases[] = {
      {0x10, 0x1000 - 1, 0xFFFFF010},        // at file offset 0x1000: 0x10 - 0x1000
      {0xFFFFFF00, 0x10 - 1, 0xFFFFFF00},    // negative, and still negative with the offset
      {0xFFFFFFF0, 0x100 - 1, 0x00FFFFF0},   // negative, not with the offset: + 0x1000000
      {0x1000000, 0, 0x1000000},             // 0x1000000 and more: unchanged
      {0x00FFFFFF, 0, 0x00FFFFFE},
      {0x20, 0xFFFFFFFF, 0x20},              // offset 0 after wrapping past 2^32
  };
  for (const auto& c : cases) {
    Memory m;
    m.Run(StandardFilter::kE8Call, Call(0xE8, c.operand, 0, 3), 0, 0, c.written);
    EXPECT_EQ(OperandAt(m.Output(), 1), c.expected) << std::hex << c.operand;
  }
}

TEST(StandardFiltersTest, CallOpcodesNearTheEndAndE9) {
  Memory m;
  // Blocks of at most four bytes are untouched; an opcode in the last four bytes is too.
  for (size_t n = 1; n <= 4; n++) {
    Bytes b(n, 0xE8);
    m.Run(StandardFilter::kE8Call, b);
    EXPECT_EQ(m.Output(), b) << n;
  }
  Bytes tail = {0x90, 0x90, 0x90, 0x90, 0xE8, 0x10, 0, 0};  // opcode at 4 of 8
  m.Run(StandardFilter::kE8Call, tail);
  EXPECT_EQ(m.Output(), tail);
  Bytes fits = Call(0xE8, 0x10, 2, 1);  // at 2 of 8: converted
  m.Run(StandardFilter::kE8Call, fits);
  EXPECT_EQ(OperandAt(m.Output(), 3), 0x10u - 3);

  // E8Call ignores 0xE9; E8E9CallJump converts both. An operand is skipped whole, so an 0xE8
  // inside it is not an opcode.
  Bytes jump = Call(0xE9, 0x40, 0, 4);
  m.Run(StandardFilter::kE8Call, jump);
  EXPECT_EQ(m.Output(), jump);
  m.Run(StandardFilter::kE8E9CallJump, jump);
  EXPECT_EQ(OperandAt(m.Output(), 1), 0x40u - 1);
  Bytes inner = Call(0xE8, 0x00E8E8E8, 0, 6);
  m.Run(StandardFilter::kE8Call, inner);
  EXPECT_EQ(OperandAt(m.Output(), 1), 0x00E8E8E8u - 1);
  EXPECT_EQ(m.Output()[5], 0x90);
}

TEST(StandardFiltersTest, SizeLimits) {
  for (const StandardFilterInfo& f : kStandardFilters) {
    Memory m;
    Bytes big(f.sizeLimit, 0xE8);
    for (size_t i = 0; i < big.size(); i += 2) big[i] = 2;
    m.Run(f.type, big, 2, 0);
    // In place, or the output position moved past the block, but nothing computed.
    if (f.sizeLimit == 0x3C000) {
      EXPECT_EQ(m.Output(), big) << f.name;
    } else {
      EXPECT_EQ(m.Pos(), f.type == StandardFilter::kUpperCase ? 0u : f.sizeLimit) << f.name;
      EXPECT_EQ(m.mem[f.sizeLimit + 5], 0xCC) << f.name;
    }
  }
}

TEST(StandardFiltersTest, Ia64BranchTargets) {
  // Two bundles: template 0x05 (no branch slots) and template 0x10 (slot 2) whose opcode field
  // is 5. The bundle number still advances past the first one.
  Bytes b(16 * 2 + 6, 0);
  b[0] = 0x05;
  b[16] = 0x10;
  auto put = [](Bytes& v, size_t bundle, uint32_t bit, uint32_t width, uint32_t value) {
    for (uint32_t k = 0; k < width; k++) {
      uint32_t at = bit + k;
      uint8_t& byte = v[bundle + at / 8];
      byte = static_cast<uint8_t>((byte & ~(1 << (at % 8))) | (((value >> k) & 1) << (at % 8)));
    }
  };
  for (size_t bundle : {0, 16}) {
    put(b, bundle, 87 + 37, 4, 5);
    put(b, bundle, 87 + 13, 20, 0x12345);
  }
  Memory m;
  m.Run(StandardFilter::kIa64Branch, b, 0, 0, 0x100);  // the block's first bundle is 0x10
  Bytes expected = b;
  put(expected, 16, 87 + 13, 20, 0x12345 - 0x11);
  EXPECT_EQ(m.Output(), expected);
}

TEST(StandardFiltersTest, DeltaInterleavesChannels) {
  Memory m;
  m.Run(StandardFilter::kDelta, {1, 2, 3, 4}, 2);
  EXPECT_EQ(m.Pos(), 4u);
  EXPECT_EQ(m.Output(), (Bytes{0xFF, 0xFD, 0xFD, 0xF9}));
  // More channels than bytes: each byte is a channel of its own; nothing past 2n is written.
  Memory wide;
  wide.Run(StandardFilter::kDelta, {1, 2, 3}, 1000);
  EXPECT_EQ(wide.Output(), (Bytes{0xFF, 0xFE, 0xFD}));
  EXPECT_EQ(wide.mem[6], 0xCC);
  // No channel at all for a negative count.
  Memory none;
  none.Run(StandardFilter::kDelta, {1, 2}, 0x80000000u);
  EXPECT_EQ(none.Output(), (Bytes{0xCC, 0xCC}));
}

TEST(StandardFiltersTest, UpperCaseEscapes) {
  Memory m;
  m.Run(StandardFilter::kUpperCase, {'a', 2, 'b', 2, 2, 'c'});
  EXPECT_EQ(m.Pos(), 6u);
  EXPECT_EQ(m.Output(), (Bytes{'a', 'B', 2, 'c'}));
  // A final escape takes its partner from the byte just past the block, which by then is the
  // first output byte.
  m.Run(StandardFilter::kUpperCase, {'x', 'y', 2});
  EXPECT_EQ(m.Output(), (Bytes{'x', 'y', 'X'}));
}

TEST(StandardFiltersTest, ImageAndAudioParametersStayInsideTheBlock) {
  // Line lengths that point the upper neighbours outside the block, negative first-triple
  // offsets and channel counts beyond the block: the routines keep to the block and its
  // output (the sanitizer builds check the accesses).
  Bytes block(3000);
  for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<uint8_t>(i * 13);
  for (uint32_t r0 : {0u, 1u, 2u, 3u, 6u, 2999u, 3003u, 100000u, 0x80000000u, 0xFFFFFFFFu}) {
    for (uint32_t r1 : {0u, 2u, 2998u, 5000u, 0x80000000u, 0xFFFFFFFDu}) {
      Memory m;
      m.Run(StandardFilter::kRgbImage, block, r0, r1);
      EXPECT_EQ(m.Pos(), 3000u);
      EXPECT_EQ(m.mem[6000], 0xCC) << r0 << " " << r1;
    }
    Memory a;
    a.Run(StandardFilter::kAudio, block, r0);
    EXPECT_EQ(a.mem[6000], 0xCC) << r0;
  }
}

TEST(StandardFiltersTest, RecognitionNeedsLengthAndCrc) {
  Bytes code(53, 0);
  EXPECT_EQ(StandardFilterType(code.data(), 53), StandardFilter::kNone);
  EXPECT_EQ(StandardFilterType(code.data(), 0), StandardFilter::kNone);
}

}  // namespace
