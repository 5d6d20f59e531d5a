// The data pipeline's memory target and test mode: what is kept, what is dropped, and that the
// CRC always covers what passed through.
#include "extract/data_io.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive/archive.h"
#include "crypt/crc32.h"
#include "tests/support/capture_ui.h"

namespace {

uint32_t Running(const char* text) {
  return Crc32Update(0xFFFFFFFFu, text, std::strlen(text));
}

TEST(DataIOTest, MemoryTargetDropsAWriteThatDoesNotFitButCountsItsCrc) {
  CaptureInterface ui;
  Array<uint8_t> out;
  DataIO io;
  io.TargetMemory(&out, 10);
  io.WriteUnpacked(reinterpret_cast<const uint8_t*>("0123456789A"), 11);
  EXPECT_EQ(out.Count(), 0u);
  EXPECT_EQ(io.UnpackedCrc(), Running("0123456789A"));
  io.WriteUnpacked(reinterpret_cast<const uint8_t*>("abcd"), 4);
  ASSERT_EQ(out.Count(), 4u);
  EXPECT_EQ(std::memcmp(out.Data(), "abcd", 4), 0);
  EXPECT_EQ(io.UnpackedCount(), 15u);
}

TEST(DataIOTest, SkippedCrcStaysAtItsStartValue) {
  CaptureInterface ui;
  Array<uint8_t> out;
  Archive unopened;
  DataIO io;
  io.BeginEntry(unopened, nullptr, 0, false, true);
  io.TargetMemory(&out, 4);
  io.WriteUnpacked(reinterpret_cast<const uint8_t*>("xy"), 2);
  EXPECT_EQ(io.UnpackedCrc(), 0xFFFFFFFFu);  // its complement 0 matches an empty entry's CRC
}

TEST(DataIOTest, ReadFromAnUnopenedArchiveFails) {
  CaptureInterface ui;
  Archive unopened;
  DataIO io;
  io.BeginEntry(unopened, nullptr, 10, false, false);
  uint8_t buffer[16];
  EXPECT_EQ(io.ReadPacked(buffer, 16), -1);
}

}  // namespace
