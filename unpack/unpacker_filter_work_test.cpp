// What a stream's filters may cost: the work of all runs bounded by the stream's output (a
// program re-run on tiny blocks, in one file and across a solid stream; large blocks that
// produce nothing), streams from our own filter stage far inside that bound, and a pending
// block too long for the window, which stops decoding at once instead of at the end of the
// input.
#include <gtest/gtest.h>

#include <vector>

#include "pack/filter_code.h"
#include "pack/filter_record.h"
#include "pack/filter_stage.h"
#include "tests/support/filter_flood.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/sample_files.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The allowance once `output` bytes were passed on, with a block of `block` bytes in hand.
uint64_t Allowance(uint64_t output, uint64_t block) {
  return Unpacker::kFilterWorkBase + Unpacker::kFilterWorkPerByte * (output + block);
}

TEST(UnpackerFilterWorkTest, FloodInOneFileStopsAtTheBound) {
  // Eight more runs of 24 million steps for nine bytes: the first run fits the fixed
  // allowance, the second gets only what is left of it, runs out and writes nothing.
  MemoryUnpackStream io(FilterFloodStream(8));
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(9);
  u.Unpack(29, false);
  EXPECT_TRUE(u.Damaged());
  EXPECT_EQ(io.out, Bytes{'a'});
  EXPECT_EQ(u.StreamOutput(), 1u);
  // Stopped within a step of the allowance the second run had.
  EXPECT_GE(u.FilterWork(), Allowance(1, 1));
  EXPECT_LE(u.FilterWork(), Allowance(1, 1) + 1);
}

TEST(UnpackerFilterWorkTest, FloodAcrossASolidStreamStopsAtTheBound) {
  // One run per file: each file alone would stay inside a fresh allowance, the stream does not.
  // The file after the damaged one decodes nothing; a new stream starts afresh.
  LzTestStream first;
  first.Tables(LzTestStream::FullTables());
  FilterRecord define;
  define.code = &FloodProgram();
  define.blockLength = 1;
  first.Sym(lz::kFilterRecord);
  WriteFilterRecord(first.w, define);
  first.Sym('a');
  first.EndOfFile(true);
  Bytes head = first.Finish();
  LzTestStream next;
  next.SetTables(LzTestStream::FullTables());
  FilterRecord use;
  use.blockLength = 1;
  next.Sym(lz::kFilterRecord);
  WriteFilterRecord(next.w, use);
  next.Sym('b');
  next.EndOfFile(true);
  Bytes more = next.Finish();

  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
  const struct {
    const Bytes* packed;
    bool solid;
    Bytes out;
    bool damaged;
  } files[] = {{&head, false, {'a'}, false},
               {&more, true, {}, true},
               {&more, true, {}, true},
               {&head, false, {'a'}, false}};
  int i = 0;
  for (const auto& f : files) {
    io.Next(*f.packed);
    io.out.clear();
    u.SetOutputLimit(1);
    u.Unpack(29, f.solid);
    EXPECT_EQ(io.out, f.out) << "file " << i;
    EXPECT_EQ(u.Damaged(), f.damaged) << "file " << i;
    i++;
  }
  EXPECT_EQ(u.FilterWork(), kFloodStepsPerRun);
}

TEST(UnpackerFilterWorkTest, BlocksThatComeToNothingBuyNoMoreWork) {
  // Blocks of 1 MiB whose program writes nothing and takes 24 million steps: each block counts
  // as output while in hand, but only as far as the machine's memory holds it, and since none
  // becomes output the thirteenth run finds the allowance spent.
  const Bytes code = BuildFilterCode(
      "        mov   [r3+0x1C], #0\n"
      "        mov   r0, #12000000\n"
      "loop:   dec   r0\n"
      "        jnz   loop\n",
      {});
  const uint32_t kBlock = 1u << 20;
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  for (int i = 0; i < 16; i++) {
    FilterRecord r;
    r.code = i == 0 ? &code : nullptr;
    r.blockLength = kBlock;
    s.Sym(lz::kFilterRecord);
    WriteFilterRecord(s.w, r);
    s.Sym('x');  // then matches of 258 bytes and literals to the block's exact length
    for (int k = 0; k < 4064; k++) s.LongMatch(255, 1);
    for (uint32_t k = 1 + 4064 * 258; k < kBlock; k++) s.Sym('y');
  }
  s.EndOfFile(true);
  MemoryUnpackStream io(s.Finish());
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(16 * kBlock);
  u.Unpack(29, false);
  EXPECT_TRUE(u.Damaged());
  EXPECT_EQ(u.StreamOutput(), 0u);
  EXPECT_GE(u.FilterWork(), Allowance(0, vm::kMemorySize));
  EXPECT_LE(u.FilterWork(), Allowance(0, vm::kMemorySize) + 1);
}

// Our filter stage's streams, decoded with the standard filters' byte code run natively and
// interpreted: right, and far inside the bound (a quarter of the per-byte allowance; the audio
// program, the costliest, takes about 128 steps a byte).
TEST(UnpackerFilterWorkTest, OurFilteredStreamsStayFarInsideTheBound) {
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"x86 code", sample::X86Like(100000, 1)},
      {"16-bit stereo sound", sample::Wav(20000, 2, 16, 2)},
      {"8-bit sound", sample::Wav(40000, 1, 8, 3, 0.05, 0)},
      {"24-bit image", sample::Bmp(200, 150, 24, 4)},
      {"32-bit image", sample::Bmp(120, 100, 32, 6)},
      {"table", sample::Table(8000, 12, 5)},
  };
  for (const auto& c : cases) {
    LzEncoder e(2);
    FilterStage stage(e, FilterMode::kAuto);
    Bytes packed;
    stage.BeginFile(false, c.data.size());
    stage.Encode(c.data.data(), c.data.size(), packed);
    stage.EndFile(packed);
    ASSERT_TRUE(stage.Use().Any()) << c.what;
    for (bool native : {true, false}) {
      MemoryUnpackStream io(packed);
      Unpacker u(io);
      u.Init();
      u.RecogniseStandardFilters(native);
      u.SetOutputLimit(c.data.size());
      u.Unpack(29, false);
      EXPECT_FALSE(u.Damaged()) << c.what << " native " << native;
      EXPECT_TRUE(io.out == c.data) << c.what << " native " << native;
      EXPECT_LE(u.FilterWork(), u.StreamOutput() * Unpacker::kFilterWorkPerByte / 4)
          << c.what << " native " << native << ": " << u.FilterWork() << " steps";
    }
  }
}

TEST(UnpackerFilterWorkTest, ProgramReusedOnManySmallBlocksStaysInsideTheBound) {
  // A program of our own (XOR with R0) on 8000 blocks of 1 to 4 bytes and nothing else, all
  // pending until the end of the file.
  const Bytes code = BuildFilterCode(
      "sub r1, r1\nloop: cmp r1, r4\njae @end\nxor.b [r1], r0\ninc r1\njmp loop\n", {});
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  Bytes expected;
  for (uint32_t i = 0; i < 8000; i++) {
    FilterRecord r;
    r.code = i == 0 ? &code : nullptr;
    r.blockLength = 1 + i % 4;
    r.registers.mask = 1;
    r.registers.values[0] = 0x20;
    s.Sym(lz::kFilterRecord);
    WriteFilterRecord(s.w, r);
    for (uint32_t k = 0; k < r.blockLength; k++) {
      s.Sym('A' + k);
      expected.push_back(static_cast<uint8_t>(('A' + k) ^ 0x20));
    }
  }
  s.EndOfFile(true);
  MemoryUnpackStream io(s.Finish());
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(expected.size());
  u.Unpack(29, false);
  EXPECT_FALSE(u.Damaged());
  EXPECT_TRUE(io.out == expected);
  EXPECT_LE(u.FilterWork(), u.StreamOutput() * Unpacker::kFilterWorkPerByte / 4);
}

TEST(UnpackerFilterWorkTest, BlockLongerThanTheWindowStopsDecodingEarly) {
  // A filter on a block the window can never hold whole, then 12 MiB of matches: decoding stops
  // once the window is full, having read about a third of the input and written nothing.
  const Bytes xorCode = BuildFilterCode("xor.b [#0], r0\n", {});
  for (uint32_t length : {lz::kWindowSize - 1, lz::kWindowSize, 0xFFFFFFFFu}) {
    LzTestStream s;
    s.Tables(LzTestStream::FullTables());
    FilterRecord r;
    r.code = &xorCode;
    r.blockLength = length;
    s.Sym(lz::kFilterRecord);
    WriteFilterRecord(s.w, r);
    s.Sym('z');
    for (uint32_t n = 1; n < 12u << 20; n += 258) s.LongMatch(255, 1);
    s.EndOfFile(true);
    MemoryUnpackStream io(s.Finish());
    io.piece = 4096;
    Unpacker u(io);
    u.Init();
    u.SetOutputLimit(12u << 20);
    u.Unpack(29, false);
    EXPECT_TRUE(u.Damaged()) << length;
    EXPECT_TRUE(io.out.empty()) << length;
    EXPECT_LT(io.at, io.packed.size() / 2) << length;
  }
}

}  // namespace
