// SHA-1: standard digests on both compression paths, chunking, and the overwriting variant's
// effect on the caller's data.
#include "crypt/sha1.h"

#include <gtest/gtest.h>

#include "tests/support/noise.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/cpu_features.h"
#include "crypt/sha1_paths.h"

namespace {

using Digest = std::array<uint32_t, 5>;

// Hashes the text in one hands-off update, so the caller's data is never written.
Digest HashWhole(const std::string& text) {
  Sha1 context;
  Sha1Init(context);
  Sha1UpdateConst(context, text.data(), static_cast<uint32_t>(text.size()));
  Digest digest;
  Sha1Final(context, digest.data(), true);
  return digest;
}

// W[64..79] of one block, straight from the definition of the message schedule.
std::array<uint32_t, 16> LastScheduleWords(const uint8_t* block) {
  // Builds all 80 schedule words by the definition, without the ring, as an independent check of
  // what overwriting stores.
  uint32_t w[80];
  for (int t = 0; t < 16; t++)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
           uint32_t(block[4 * t + 2]) << 8 | block[4 * t + 3];
  for (int t = 16; t < 80; t++) {
    uint32_t v = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (v << 1) | (v >> 31);
  }
  std::array<uint32_t, 16> last;
  for (int k = 0; k < 16; k++) last[k] = w[64 + k];
  return last;
}

// Reads sixteen words low byte first, the order in which the compression functions store
// W[64..79].
std::array<uint32_t, 16> LittleEndianWords(const uint8_t* bytes) {
  std::array<uint32_t, 16> words;
  for (int k = 0; k < 16; k++)
    words[k] = uint32_t(bytes[4 * k]) | uint32_t(bytes[4 * k + 1]) << 8 |
               uint32_t(bytes[4 * k + 2]) << 16 | uint32_t(bytes[4 * k + 3]) << 24;
  return words;
}

// Every test runs on the portable path and on the SHA instructions (when present).
class Sha1PathTest : public ::testing::TestWithParam<bool> {
 protected:
  // A true parameter forces the portable path and is named Portable; false keeps the SHA
  // instructions and is skipped when the processor lacks them. TearDown clears the forcing so
  // later tests are unaffected.
  void SetUp() override {
    if (!GetParam() && !DetectedCpuFeatures().sha) GTEST_SKIP() << "no SHA instructions";
    ForcePortableCrypto(GetParam());
  }
  void TearDown() override { ForcePortableCrypto(false); }
};

struct KnownDigest {
  std::string message;
  Digest digest;
};

TEST_P(Sha1PathTest, StandardDigests) {
  // The 56-byte message spills its padding into a second block (0x80 at byte 56, zeros to 120,
  // length to 128); the empty one pads to exactly 64; after its first buffered block the million
  // bytes pass as direct blocks.
  const KnownDigest cases[] = {
      {"", {0xDA39A3EE, 0x5E6B4B0D, 0x3255BFEF, 0x95601890, 0xAFD80709}},
      {"abc", {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       {0x84983E44, 0x1C3BD26E, 0xBAAE4AA1, 0xF95129E5, 0xE54670F1}},
      {std::string(1000000, 'a'), {0x34AA973C, 0xD4C4DAA4, 0xF61EEB2B, 0xDBAD2731, 0x6534016F}},
  };
  for (const KnownDigest& c : cases) EXPECT_EQ(HashWhole(c.message), c.digest) << c.message.size();
}

TEST_P(Sha1PathTest, ChunkedEqualsWhole) {
  std::vector<uint8_t> data = Noise(1000, 5);
  Digest whole = HashWhole(std::string(data.begin(), data.end()));
  // Sizes on both sides of 64 and 128 move where blocks split between the buffer and direct
  // compression; overwriting must give the same digest, as each block is overwritten only after it
  // is compressed.
  for (uint32_t chunk : {1u, 3u, 63u, 64u, 65u, 127u, 128u, 500u}) {
    for (bool handsOff : {true, false}) {
      std::vector<uint8_t> copy = data;  // the overwriting variant may change it
      Sha1 context;
      Sha1Init(context);
      for (uint32_t pos = 0; pos < copy.size(); pos += chunk) {
        // The last piece is short: with chunk 63, fifteen pieces cover 945 bytes and the sixteenth
        // takes 55.
        uint32_t n = std::min<uint32_t>(chunk, static_cast<uint32_t>(copy.size()) - pos);
        Sha1Update(context, copy.data() + pos, n, handsOff);
      }
      Digest digest;
      Sha1Final(context, digest.data(), handsOff);
      EXPECT_EQ(digest, whole) << "chunk " << chunk << " handsOff " << handsOff;
    }
  }
}

TEST_P(Sha1PathTest, OverwritingLeavesScheduleWordsInDirectBlocksOnly) {
  const std::vector<uint8_t> original = Noise(200, 9);

  // 64 bytes on an empty context go through the context's buffer: the input is unchanged.
  std::vector<uint8_t> data = original;
  Sha1 context;
  Sha1Init(context);
  // With j = 0 and length 64, all 64 bytes are copied into the buffer and no block is left for
  // direct compression.
  Sha1Update(context, data.data(), 64, false);
  EXPECT_EQ(data, original);

  // 128 bytes: the second block is compressed in place and holds W[64..79].
  Sha1Init(context);
  // The first 64 bytes fill the buffer and (128 - 64) / 64 = 1 block is compressed in place at
  // offset 64.
  Sha1Update(context, data.data(), 128, false);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 64, original.begin()));
  EXPECT_EQ(LittleEndianWords(data.data() + 64), LastScheduleWords(original.data() + 64));
  EXPECT_TRUE(std::equal(data.begin() + 128, data.end(), original.begin() + 128));

  // After 10 buffered bytes, blocks start at offsets 54 and 118; the 28 bytes past 182 stay.
  data = original;
  Sha1Init(context);
  Sha1Update(context, data.data(), 10, false);
  // j = 10, so 54 bytes complete the buffer and two direct blocks sit at absolute offsets 64 and
  // 128; bytes 192..199 are buffered.
  Sha1Update(context, data.data() + 10, 190, false);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 64, original.begin()));
  EXPECT_EQ(LittleEndianWords(data.data() + 64), LastScheduleWords(original.data() + 64));
  EXPECT_EQ(LittleEndianWords(data.data() + 128), LastScheduleWords(original.data() + 128));
  EXPECT_TRUE(std::equal(data.begin() + 192, data.end(), original.begin() + 192));

  // Hands-off changes nothing, whatever the length.
  data = original;
  Sha1Init(context);
  Sha1Update(context, data.data(), 200, true);
  EXPECT_EQ(data, original);
}

TEST_P(Sha1PathTest, TransformOfOneBlock) {
  std::vector<uint8_t> block = Noise(64, 13);
  const std::vector<uint8_t> original = block;
  uint32_t kept[5] = {1, 2, 3, 4, 5};
  uint32_t overwritten[5] = {1, 2, 3, 4, 5};
  // Hands-off runs first so the second call sees the original block; equal states show that
  // overwriting does not change the result.
  Sha1Transform(kept, block.data(), true);
  EXPECT_EQ(block, original);
  Sha1Transform(overwritten, block.data(), false);
  EXPECT_EQ(LittleEndianWords(block.data()), LastScheduleWords(original.data()));
  EXPECT_TRUE(std::equal(kept, kept + 5, overwritten));
}

INSTANTIATE_TEST_SUITE_P(Paths, Sha1PathTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // true is the portable run, matching the forcing in SetUp.
                           return std::string(info.param ? "Portable" : "ShaInstructions");
                         });

// The two compression functions agree on many blocks, state and overwritten data alike.
TEST(Sha1Test, PortableAndShaInstructionsAgree) {
  if (!DetectedCpuFeatures().sha) GTEST_SKIP() << "no SHA instructions";
  // Both compression functions are called directly on 50 blocks in one call each, not through the
  // dispatcher.
  std::vector<uint8_t> a = Noise(64 * 50, 21), b = a;
  uint32_t stateA[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  uint32_t stateB[5];
  memcpy(stateB, stateA, sizeof stateA);
  Sha1BlocksPortable(stateA, a.data(), 50, true);
  Sha1BlocksShaNi(stateB, b.data(), 50, true);
  EXPECT_TRUE(std::equal(stateA, stateA + 5, stateB));
  EXPECT_EQ(a, b);
}

TEST(Sha1Test, FinalWipesTheContext) {
  Sha1 context;
  Sha1Init(context);
  Sha1UpdateConst(context, "secret", 6);
  uint32_t digest[5];
  Sha1Final(context, digest, true);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&context);
  // Every byte of the context must be zero after Final, including the buffer that held "secret".
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof context, [](uint8_t b) { return b == 0; }));
}

}  // namespace
