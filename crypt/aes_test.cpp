// AES-128-CBC: published vectors, the CBC chaining rules of in-place processing, and the
// table and AES-instruction paths against each other.
#include "crypt/aes.h"

#include <gtest/gtest.h>

#include "tests/support/noise.h"

#include <cstring>
#include <string>
#include <vector>

#include "crypt/aes_paths.h"
#include "crypt/cpu_features.h"

namespace {

// Turns each pair of hex digits into a byte; a trailing odd digit is dropped because both
// characters of a pair must be non-null.
std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; text[i] && text[i + 1]; i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
  return bytes;
}

// Hex strings; plain and cipher may hold several 16-byte blocks chained from iv.
struct CbcVector {
  const char* name;
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipher;
};

// With a zero iv, a one-block CBC result is the bare block cipher; the third entry chains four
// blocks.
const CbcVector kVectors[] = {
    {"Fips197AppendixC", "000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"Fips197AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", "00000000000000000000000000000000",
     "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"Sp800_38aCbc", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
};

// Every test runs on the table method and on the AES instructions (when present).
class AesPathTest : public ::testing::TestWithParam<bool> {
 protected:
  // true forces the table code; false runs the instruction path and is skipped on processors
  // without it.
  void SetUp() override {
    if (!GetParam() && !DetectedCpuFeatures().aesni) GTEST_SKIP() << "no AES instructions";
    ForcePortableCrypto(GetParam());
  }
  // Passes false after each test, so one test's setting does not reach the next.
  void TearDown() override { ForcePortableCrypto(false); }
};

TEST_P(AesPathTest, PublishedVectors) {
  for (const CbcVector& v : kVectors) {
    std::vector<uint8_t> key = Hex(v.key), iv = Hex(v.iv), data = Hex(v.cipher);
    AesDecryptor decryptor;
    decryptor.AesInit(kAesModeDecrypt, key.data(), iv.data());
    int32_t size = static_cast<int32_t>(data.size());
    // Each vector is a whole number of blocks, so the full size comes back.
    EXPECT_EQ(decryptor.AesDecryptBlocks(data.data(), size), size);
    EXPECT_EQ(data, Hex(v.plain)) << v.name;
    // After decryption, iv must equal the last ciphertext block, ready for a following call.
    EXPECT_TRUE(std::equal(decryptor.iv, decryptor.iv + 16, Hex(v.cipher).end() - 16)) << v.name;

    AesEncryptor encryptor;
    encryptor.AesInit(key.data(), iv.data());
    // Encrypting the recovered plaintext in place with the same key and iv must give back the
    // ciphertext.
    EXPECT_EQ(encryptor.AesEncryptBlocks(data.data(), size), size);
    EXPECT_EQ(data, Hex(v.cipher)) << v.name;
  }
}

// Null, zero, negative and 15-byte calls all return 0 and touch neither data nor iv. Then 20 bytes
// process one block, leave the 4-byte tail alone and move iv to the first ciphertext block.
TEST_P(AesPathTest, SizeRulesAndUntouchedTail) {
  std::vector<uint8_t> key = Noise(16, 1), iv = Noise(16, 2);
  AesDecryptor decryptor;
  decryptor.AesInit(kAesModeDecrypt, key.data(), iv.data());
  std::vector<uint8_t> data = Noise(20, 3);
  const std::vector<uint8_t> original = data;
  EXPECT_EQ(decryptor.AesDecryptBlocks(nullptr, 16), 0);
  EXPECT_EQ(decryptor.AesDecryptBlocks(data.data(), 0), 0);
  EXPECT_EQ(decryptor.AesDecryptBlocks(data.data(), -16), 0);
  EXPECT_EQ(decryptor.AesDecryptBlocks(data.data(), 15), 0);
  EXPECT_EQ(data, original);
  EXPECT_TRUE(std::equal(iv.begin(), iv.end(), decryptor.iv));  // nothing consumed yet
  EXPECT_EQ(decryptor.AesDecryptBlocks(data.data(), 20), 16);
  EXPECT_TRUE(std::equal(data.begin() + 16, data.end(), original.begin() + 16));
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 16, decryptor.iv));
}

// In-place CBC equals decrypting each block on its own and XORing the previous ciphertext
// block taken from an untouched copy; any split into calls gives the same result.
TEST_P(AesPathTest, ChainingInPlaceAndAcrossCalls) {
  std::vector<uint8_t> key = Noise(16, 4), iv = Noise(16, 5);
  const std::vector<uint8_t> cipher = Noise(16 * 37, 6);

  std::vector<uint8_t> expected(cipher.size());
  for (size_t b = 0; b < cipher.size(); b += 16) {
    // A zero iv makes each single-block call a bare block decryption; the previous ciphertext,
    // from the untouched copy, is then XORed by hand.
    std::vector<uint8_t> zero(16, 0);
    AesDecryptor single;
    single.AesInit(kAesModeDecrypt, key.data(), zero.data());
    std::vector<uint8_t> block(cipher.begin() + b, cipher.begin() + b + 16);
    single.AesDecryptBlocks(block.data(), 16);
    const uint8_t* previous = b == 0 ? iv.data() : cipher.data() + b - 16;
    for (int i = 0; i < 16; i++) expected[b + i] = block[i] ^ previous[i];
  }

  // Piece sizes run from one block to all 37 (592 bytes); 48, 128 and 144 do not divide 592, so
  // the last call is shorter, e.g. 592 = 4·144 + 16.
  for (size_t piece : {16u, 32u, 48u, 128u, 144u, 16u * 37}) {
    std::vector<uint8_t> data = cipher;
    AesDecryptor decryptor;
    decryptor.AesInit(kAesModeDecrypt, key.data(), iv.data());
    for (size_t pos = 0; pos < data.size(); pos += piece) {
      // min keeps the last piece inside the buffer; every piece is whole blocks, so each call
      // returns its full size.
      int32_t n = static_cast<int32_t>(std::min(piece, data.size() - pos));
      ASSERT_EQ(decryptor.AesDecryptBlocks(data.data() + pos, n), n);
    }
    EXPECT_EQ(data, expected) << "piece " << piece;
  }
}

TEST_P(AesPathTest, EncryptThenDecryptRoundTrips) {
  // For 1 block, half is 0, so the first encrypt call returns 0 without moving the chain and the
  // second does all the work.
  for (size_t blocks : {1u, 7u, 8u, 9u, 17u, 64u}) {
    std::vector<uint8_t> key = Noise(16, 7 + blocks), iv = Noise(16, 8 + blocks);
    const std::vector<uint8_t> plain = Noise(16 * blocks, 9 + blocks);
    std::vector<uint8_t> data = plain;
    AesEncryptor encryptor;
    encryptor.AesInit(key.data(), iv.data());
    // Encrypt in two calls to check the encryptor's chain as well.
    size_t half = (blocks / 2) * 16;
    encryptor.AesEncryptBlocks(data.data(), static_cast<int32_t>(half));
    encryptor.AesEncryptBlocks(data.data() + half, static_cast<int32_t>(data.size() - half));
    // Checks that encryption changed the data at all.
    EXPECT_NE(data, plain);
    AesDecryptor decryptor;
    decryptor.AesInit(kAesModeDecrypt, key.data(), iv.data());
    decryptor.AesDecryptBlocks(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, plain) << blocks << " blocks";
  }
}

// Names each instance after the path its parameter selects.
INSTANTIATE_TEST_SUITE_P(Paths, AesPathTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Portable" : "AesInstructions");
                         });

// Calls both CBC routines directly, bypassing the dispatcher, with the decryptor's inverse-mixed
// round keys and separate iv copies, since each call advances its own.
TEST(AesTest, TableAndInstructionPathsAgree) {
  if (!DetectedCpuFeatures().aesni) GTEST_SKIP() << "no AES instructions";
  AesDecryptor decryptor;  // builds the tables
  std::vector<uint8_t> key = Noise(16, 31), ivBytes = Noise(16, 32);
  decryptor.AesInit(kAesModeDecrypt, key.data(), ivBytes.data());
  for (size_t blocks : {1u, 3u, 8u, 13u, 100u}) {
    std::vector<uint8_t> a = Noise(16 * blocks, 33), b = a;
    uint8_t ivA[16], ivB[16];
    memcpy(ivA, ivBytes.data(), 16);
    memcpy(ivB, ivBytes.data(), 16);
    AesCbcDecryptPortable(decryptor.roundKeys, ivA, a.data(), blocks);
    AesCbcDecryptNi(decryptor.roundKeys, ivB, b.data(), blocks);
    EXPECT_EQ(a, b) << blocks;
    // The final chaining values must match too, so either path can continue the other's stream.
    EXPECT_EQ(0, memcmp(ivA, ivB, 16));
  }
}

}  // namespace
