// The data pipeline's memory target and test mode: what is kept, what is dropped, and that the
// CRC always covers what passed through.
#include "extract/data_io.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crypt/crc32.h"
#include "tests/support/capture_ui.h"

namespace {

uint32_t Running(const char* text) {
  return Crc32Update(0xFFFFFFFFu, text, std::strlen(text));
}

TEST(DataIOTest, MemoryTargetDropsAWriteThatDoesNotFitButCountsItsCrc) {
  CaptureInterface ui;
  uint8_t buffer[10] = {};
  DataIO io;
  io.TargetMemory(buffer, sizeof buffer);
  io.WriteUnpacked(reinterpret_cast<const uint8_t*>("0123456789A"), 11);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(io.memoryLeft, 10);
  EXPECT_EQ(io.unpackedCrc, Running("0123456789A"));
  io.WriteUnpacked(reinterpret_cast<const uint8_t*>("abcd"), 4);
  EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
  EXPECT_EQ(io.memoryLeft, 6);
}

TEST(DataIOTest, SkippedCrcStaysAtItsStartValue) {
  CaptureInterface ui;
  uint8_t buffer[4];
  DataIO io;
  io.TargetMemory(buffer, sizeof buffer);
  io.skipUnpackedCrc = true;
  io.WriteUnpacked(reinterpret_cast<const uint8_t*>("xy"), 2);
  EXPECT_EQ(io.unpackedCrc, 0xFFFFFFFFu);  // its complement 0 matches an empty entry's CRC
}

TEST(DataIOTest, ReadWithoutSourceFails) {
  CaptureInterface ui;
  DataIO io;
  io.packedLeft = 10;
  uint8_t buffer[16];
  EXPECT_EQ(io.ReadPacked(buffer, 16), -1);
}

}  // namespace
