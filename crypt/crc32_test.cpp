// CRC-32: the table and the carry-less multiply paths against the bit-by-bit definition, across
// sizes, start offsets and split points.
#include "crypt/crc32.h"

#include <gtest/gtest.h>

#include "tests/support/noise.h"

#include <cstring>
#include <vector>

#include "crypt/cpu_features.h"
#include "crypt/crc32_paths.h"

namespace {

// Reference CRC straight from the definition: each byte is XORed into the low bits, then eight
// shifts, each XORing the polynomial when bit 0 was set, with no inversion.
uint32_t BitwiseCrc(uint32_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

using CrcFunction = uint32_t (*)(uint32_t, const uint8_t*, size_t);

// Adapts Crc32Update's void pointer to CrcFunction so the dispatcher can be a test parameter.
uint32_t ViaDispatcher(uint32_t crc, const uint8_t* data, size_t size) {
  return Crc32Update(crc, data, size);
}

struct CrcPath {
  const char* name;
  CrcFunction update;
  bool needsClmul;
};

class Crc32PathTest : public ::testing::TestWithParam<CrcPath> {
 protected:
  // Uses the detected features, not the usable ones, because this path is called directly and not
  // through the dispatcher.
  void SetUp() override {
    if (GetParam().needsClmul && !DetectedCpuFeatures().pclmul)
      GTEST_SKIP() << "processor has no PCLMULQDQ";
  }
};

TEST_P(Crc32PathTest, CatalogueValueAndEmptyInput) {
  const char* text = "123456789";
  uint32_t crc = GetParam().update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text), 9);
  // 0xCBF43926 is the standard check value of CRC-32 for "123456789" once complemented.
  EXPECT_EQ(~crc, 0xCBF43926u);
  EXPECT_EQ(GetParam().update(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST_P(Crc32PathTest, MatchesBitwiseForEverySizeAndStartOffset) {
  std::vector<uint8_t> data = Noise(1200, 7);
  for (size_t offset = 0; offset < 16; offset++) {
    for (size_t size = 0; size + offset <= 600; size++) {
      // Start value changes with size, so a path that ignores the incoming crc fails.
      uint32_t start = 0xFFFFFFFFu ^ static_cast<uint32_t>(size * 2654435761u);
      ASSERT_EQ(GetParam().update(start, data.data() + offset, size),
                BitwiseCrc(start, data.data() + offset, size))
          << "offset " << offset << " size " << size;
    }
  }
  // Sizes around 1024 at an odd offset run many 64-byte folds plus tails.
  for (size_t size : {1023u, 1024u, 1025u, 1199u}) {
    EXPECT_EQ(GetParam().update(0xFFFFFFFFu, data.data() + 1, size),
              BitwiseCrc(0xFFFFFFFFu, data.data() + 1, size));
  }
}

TEST_P(Crc32PathTest, SplitAtEveryPointEqualsWhole) {
  std::vector<uint8_t> data = Noise(700, 11);
  uint32_t whole = BitwiseCrc(0xFFFFFFFFu, data.data(), data.size());
  for (size_t split = 0; split <= data.size(); split++) {
    // Feeding the first part's result into the second must reproduce the one-pass value.
    uint32_t crc = GetParam().update(0xFFFFFFFFu, data.data(), split);
    crc = GetParam().update(crc, data.data() + split, data.size() - split);
    ASSERT_EQ(crc, whole) << "split " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32PathTest,
                         ::testing::Values(CrcPath{"Portable", Crc32UpdatePortable, false},
                                           CrcPath{"Clmul", Crc32UpdateClmul, true},
                                           CrcPath{"Dispatcher", ViaDispatcher, false}),
                         [](const ::testing::TestParamInfo<CrcPath>& info) {
                           // Names tests after the path, such as Clmul.
                           return std::string(info.param.name);
                         });

TEST(Crc32Test, ForcedPortableGivesTheSameLargeBufferCrc) {
  std::vector<uint8_t> data = Noise(1 << 20, 3);
  uint32_t fast = Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  // The same 1 MiB buffer through the table path; reset before the checks so later tests see the
  // detected features.
  ForcePortableCrypto(true);
  uint32_t portable = Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  ForcePortableCrypto(false);
  EXPECT_EQ(fast, portable);
  EXPECT_EQ(portable, BitwiseCrc(0xFFFFFFFFu, data.data(), data.size()));
}

TEST(Crc32Test, ZerosUnreadGiveTheUpdateOfZeros) {
  std::vector<uint8_t> zeros((1 << 20) + 3, 0);
  for (uint32_t start : {0xFFFFFFFFu, 0x12345678u}) {
    // Counts 0, 1, 7, 8, 4096 and 1 MiB + 3 cover no step, single bits and many squarings.
    for (size_t count : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(4096), zeros.size()}) {
      SCOPED_TRACE(count);
      EXPECT_EQ(Crc32UpdateZeros(start, count), Crc32Update(start, zeros.data(), count));
    }
  }
}

TEST(Crc32Test, TableEntriesFollowThePolynomial) {
  InitCrc32Table();
  const uint32_t(*tables)[256] = Crc32Tables();
  EXPECT_EQ(tables[0][0], 0u);
  EXPECT_EQ(tables[0][1], 0x77073096u);
  // Entry 128 reaches bit 0 after seven shifts, so the eighth XORs in exactly the polynomial.
  EXPECT_EQ(tables[0][128], 0xEDB88320u);
  EXPECT_EQ(tables[0][255], 0x2D02EF8Du);
}

}  // namespace
