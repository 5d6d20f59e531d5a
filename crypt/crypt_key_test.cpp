// Key set-up: the bytes taken from the digests, the effect of the overwriting SHA-1 variant on
// long passwords, the early returns and the four-entry cache.
#include "crypt/crypt_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/cpu_features.h"
#include "crypt/sha1.h"

namespace {

struct DerivedKey {
  std::vector<uint8_t> key, iv;
  bool operator==(const DerivedKey& o) const { return key == o.key && iv == o.iv; }
};

DerivedKey Derive(const std::string& password, const uint8_t* salt, bool handsOff) {
  AesDecryptor decryptor;
  SetCryptKey(decryptor, password.c_str(), salt, handsOff, false);
  return {std::vector<uint8_t>(decryptor.derivedKey, decryptor.derivedKey + 16),
          std::vector<uint8_t>(decryptor.derivedIv, decryptor.derivedIv + 16)};
}

const uint8_t kSalt[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

// The derivation with handsOff is SHA-1 of a stream: password as UTF-16LE, salt, round number
// (3 bytes), repeated. Hash that stream on its own and pick the bytes the format names.
TEST(SetCryptKeyTest, KeyAndIvAreTheNamedDigestBytes) {
  const std::string password = "Zk8#qw";
  std::vector<uint8_t> unit;
  for (char c : password) unit.insert(unit.end(), {uint8_t(c), 0});
  unit.insert(unit.end(), kSalt, kSalt + 8);

  Sha1 context;
  Sha1Init(context);
  DerivedKey expected{std::vector<uint8_t>(16), std::vector<uint8_t>(16)};
  uint32_t digest[5];
  for (uint32_t i = 0; i < 0x40000; i++) {
    Sha1UpdateConst(context, unit.data(), static_cast<uint32_t>(unit.size()));
    uint8_t round[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    Sha1UpdateConst(context, round, 3);
    if (i % 0x4000 == 0) {
      Sha1 copy = context;
      Sha1Final(copy, digest, true);
      expected.iv[i / 0x4000] = uint8_t(digest[4]);  // byte 19 of the digest
    }
  }
  Sha1Final(context, digest, true);
  for (int b = 0; b < 16; b++) expected.key[b] = uint8_t(digest[b / 4] >> (8 * (b % 4)));

  DerivedKey derived = Derive(password, kSalt, true);
  EXPECT_EQ(derived, expected);

  // The decryptor was initialised with them: an encryptor with the same key and iv agrees.
  AesDecryptor decryptor;
  SetCryptKey(decryptor, password.c_str(), kSalt, true, false);
  EXPECT_EQ(decryptor.mode, kAesModeDecrypt);
  std::vector<uint8_t> data(48, 0x5A);
  AesEncryptor encryptor;
  encryptor.AesInit(expected.key.data(), expected.iv.data());
  encryptor.AesEncryptBlocks(data.data(), 48);
  decryptor.AesDecryptBlocks(data.data(), 48);
  EXPECT_EQ(data, std::vector<uint8_t>(48, 0x5A));
}

// The overwrite only matters once the work buffer (2 bytes per character, plus 8 of salt)
// leaves a whole 64-byte block for direct compression in some round.
struct VariantCase {
  int characters;
  bool withSalt;
  bool variantsDiffer;
};

class HandsOffVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(HandsOffVariantTest, VariantsDifferOnlyForLongBuffers) {
  const VariantCase& c = GetParam();
  std::string password;
  for (int i = 0; i < c.characters; i++) password += char('a' + (i * 7) % 26);
  const uint8_t* salt = c.withSalt ? kSalt : nullptr;
  DerivedKey kept = Derive(password, salt, true);
  DerivedKey overwritten = Derive(password, salt, false);
  EXPECT_EQ(!(kept == overwritten), c.variantsDiffer);
}

INSTANTIATE_TEST_SUITE_P(Lengths, HandsOffVariantTest,
                         ::testing::Values(VariantCase{28, true, false},
                                           VariantCase{29, true, true},
                                           VariantCase{32, false, false},
                                           VariantCase{33, false, true}));

TEST(SetCryptKeyTest, EmptyPasswordOrOldCipherLeavesDecryptorAlone) {
  AesDecryptor decryptor;
  memset(decryptor.derivedKey, 0xAB, 16);
  long before = KeyDerivationCount();
  SetCryptKey(decryptor, "", kSalt, true, false);
  SetCryptKey(decryptor, "unused-old-cipher", kSalt, true, true);
  EXPECT_EQ(KeyDerivationCount(), before);
  EXPECT_EQ(decryptor.mode, 0);
  EXPECT_EQ(decryptor.derivedKey[0], 0xAB);
  EXPECT_EQ(decryptor.derivedKey[15], 0xAB);
}

TEST(SetCryptKeyTest, CacheKeepsTheLastFourDerivations) {
  const std::string passwords[5] = {"cache-one", "cache-two", "cache-three", "cache-four",
                                    "cache-five"};
  long start = KeyDerivationCount();
  for (const auto& p : passwords) Derive(p, kSalt, true);
  EXPECT_EQ(KeyDerivationCount() - start, 5);
  for (int i = 1; i < 5; i++) Derive(passwords[i], kSalt, true);
  EXPECT_EQ(KeyDerivationCount() - start, 5);  // all hits
  DerivedKey again = Derive(passwords[0], kSalt, true);
  EXPECT_EQ(KeyDerivationCount() - start, 6);  // the first was replaced by the fifth
  EXPECT_EQ(again, Derive(passwords[0], kSalt, true));
  EXPECT_EQ(KeyDerivationCount() - start, 6);
}

TEST(SetCryptKeyTest, SaltAndVariantSelectSeparateEntries) {
  const uint8_t otherSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  long start = KeyDerivationCount();
  DerivedKey salted = Derive("entries", kSalt, true);
  DerivedKey plain = Derive("entries", nullptr, true);
  DerivedKey other = Derive("entries", otherSalt, true);
  DerivedKey overwriting = Derive("entries", kSalt, false);
  EXPECT_EQ(KeyDerivationCount() - start, 4);
  EXPECT_FALSE(salted == plain);
  EXPECT_FALSE(salted == other);
  EXPECT_EQ(salted, overwriting);  // short buffer: both variants agree, still two entries
  Derive("entries", nullptr, true);
  Derive("entries", kSalt, false);
  EXPECT_EQ(KeyDerivationCount() - start, 4);
}

TEST(SetCryptKeyTest, OverlongPasswordUsesItsFirst127Bytes) {
  std::string longPassword(200, 'x');
  DerivedKey full = Derive(longPassword, nullptr, true);
  EXPECT_EQ(full, Derive(std::string(127, 'x'), nullptr, true));
}

// The overwriting variant through the SHA instructions and through the portable code.
TEST(SetCryptKeyTest, PortableAndFastPathsDeriveTheSameKeys) {
  const std::string password = "a password long enough to be overwritten: 40+ chars";
  DerivedKey fast = Derive(password, kSalt, false);
  WipeKeyCache();
  ForcePortableCrypto(true);
  long before = KeyDerivationCount();
  DerivedKey portable = Derive(password, kSalt, false);
  ForcePortableCrypto(false);
  EXPECT_EQ(KeyDerivationCount() - before, 1);
  EXPECT_EQ(fast, portable);
}

bool WidenUpperCase(const char* source, WChar* buffer, int size) {
  for (int i = 0; i < size; i++) {
    char c = source[i];
    buffer[i] = static_cast<WChar>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (c == 0) return true;
  }
  return false;
}

TEST(SetCryptKeyTest, PasswordGoesThroughTheInstalledConversion) {
  DerivedKey upper = Derive("WIDENED", kSalt, true);
  SetPasswordWidener(WidenUpperCase);
  DerivedKey converted = Derive("widened", kSalt, true);
  SetPasswordWidener(nullptr);
  EXPECT_EQ(converted, upper);
  EXPECT_FALSE(Derive("widened", nullptr, true) == Derive("WIDENED", nullptr, true));
}

}  // namespace
