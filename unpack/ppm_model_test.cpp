// PPM block headers as the decoder reads them, built byte by byte: the order field and its
// stretched upper range, the reset and escape flags, a block that needs a model when there is
// none, the order-1 header that drops the model, and a heap the system refuses.
#include "unpack/ppm_model.h"

#include <gtest/gtest.h>

#include "report/error_reporter.h"
#include "tests/support/lz_test_stream.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A header followed by coder bytes; what the block decodes to does not matter here.
Bytes Block(std::initializer_list<uint8_t> header) {
  Bytes b(header);
  for (int i = 0; i < 64; i++) b.push_back(static_cast<uint8_t>(i * 37));
  return b;
}

TEST(PpmModelTest, TheOrderFieldOfAResetHeader) {
  const struct {
    uint8_t flags;
    int order;
  } cases[] = {{0xA1, 2}, {0xA5, 6}, {0xAE, 15}, {0xAF, 16}, {0xB0, 19}, {0xB1, 22}, {0xBF, 64}};
  for (const auto& c : cases) {
    MemoryUnpackStream io(Block({c.flags, 0}));
    Unpacker u(io);
    u.Init();
    u.SetOutputLimit(1);
    u.Unpack(29, false);
    EXPECT_EQ(u.Ppm().maxOrder, c.order) << int(c.flags);
    EXPECT_EQ(u.Ppm().alloc.heapSize, 1u << 20) << int(c.flags);
  }
}

TEST(PpmModelTest, HeaderFlags) {
  const struct {
    const char* name;
    Bytes packed;
    int escape;       // the Unpacker's escape byte afterwards
    uint32_t heapMb;  // 0: no heap
    bool decodes;     // some output
  } cases[] = {
      {"reset, memory 3", Block({0xA3, 2}), 2, 3, true},
      {"reset with escape", Block({0xE3, 0, 0x7B}), 0x7B, 1, true},
      {"no reset, no model", Block({0x80}), 2, 0, false},
      {"no reset, escape, no model", Block({0xC0, 0x7B}), 2, 0, false},
      {"order 1 stops", Block({0xA0, 0}), 2, 0, false},
  };
  for (const auto& c : cases) {
    MemoryUnpackStream io(c.packed);
    Unpacker u(io);
    u.Init();
    u.SetOutputLimit(10);
    u.Unpack(29, false);
    EXPECT_EQ(u.ppmEscape, c.escape) << c.name;
    EXPECT_EQ(u.Ppm().alloc.heapSize, c.heapMb << 20) << c.name;
    EXPECT_EQ(!io.out.empty(), c.decodes) << c.name;
  }
}

TEST(PpmModelTest, AnOrderOneHeaderDropsTheModelOfTheStream) {
  MemoryUnpackStream io(Block({0xA5, 0}));
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(10);
  u.Unpack(29, false);
  ASSERT_TRUE(u.Ppm().HasHeap());
  io.Next(Block({0xA0, 0}));
  io.out.clear();
  u.Unpack(29, true);
  EXPECT_FALSE(u.Ppm().HasHeap());
  EXPECT_TRUE(io.out.empty());
  // A following block without reset has nothing to continue.
  io.Next(Block({0x80}));
  u.Unpack(29, true);
  EXPECT_TRUE(io.out.empty());
}

TEST(PpmModelTest, AHeapTheSystemRefusesEndsAsOutOfMemory) {
  InstallErrorReporter();
  auto saved = SubAllocator::systemAllocate;
  SubAllocator::systemAllocate = [](size_t) -> void* { return nullptr; };
  MemoryUnpackStream io(Block({0xA5, 255}));
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(10);
  int code = -1;
  try {
    u.Unpack(29, false);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  SubAllocator::systemAllocate = saved;
  EXPECT_EQ(code, kExitMemory);
  EXPECT_TRUE(io.out.empty());
}

}  // namespace
