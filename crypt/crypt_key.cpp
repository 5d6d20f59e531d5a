// Key derivation and its four-entry cache. With handsOff false the SHA-1 update overwrites the
// whole blocks it takes straight from the work buffer, and the next round hashes the buffer as
// it then is; archives of unpack version 29 were written that way, so it is kept as it is.
#include "crypt/crypt_key.h"

#include <cstring>

#include "crypt/secure_wipe.h"
#include "crypt/sha1.h"
#include "platform/charset.h"

namespace {

struct KeyCacheEntry {
  char password[128];
  bool saltPresent;
  uint8_t salt[8];
  bool handsOff;
  uint8_t key[16];
  uint8_t iv[16];
};

constexpr int kCacheEntries = 4;
constexpr uint32_t kRounds = 0x40000;
constexpr int kMaxUnits = 128;  // including the terminator

KeyCacheEntry cache[kCacheEntries];
int nextSlot = 0;
long derivations = 0;

// The password as the system's ANSI code page has it (UTF-8 on POSIX), so that an archive made
// on one platform opens with the same typed password on the other.
bool WidenAnsi(const char* source, WChar* buffer, int size) {
  return AnsiToWide(source, buffer, static_cast<size_t>(size));
}

PasswordWidener widener = WidenAnsi;

bool Matches(const KeyCacheEntry& entry, const char* password, const uint8_t* salt,
             bool handsOff) {
  if (strcmp(entry.password, password) != 0 || entry.handsOff != handsOff) return false;
  if (entry.saltPresent != (salt != nullptr)) return false;
  return salt == nullptr || memcmp(entry.salt, salt, 8) == 0;
}

void Derive(const char* password, const uint8_t* salt, bool handsOff, uint8_t key[16],
            uint8_t iv[16]) {
  WChar units[kMaxUnits] = {};
  widener(password, units, kMaxUnits);
  units[kMaxUnits - 1] = 0;

  uint8_t work[264];
  uint32_t length = 0;
  for (int i = 0; units[i] != 0; i++) {
    work[length++] = static_cast<uint8_t>(units[i]);
    work[length++] = static_cast<uint8_t>(units[i] >> 8);
  }
  if (salt != nullptr) {
    memcpy(work + length, salt, 8);
    length += 8;
  }

  Sha1 context;
  Sha1Init(context);
  uint32_t digest[5];
  for (uint32_t i = 0; i < kRounds; i++) {
    Sha1Update(context, work, length, handsOff);
    uint8_t round[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    Sha1Update(context, round, 3, handsOff);
    if (i % (kRounds / 16) == 0) {
      Sha1 partial = context;
      Sha1Final(partial, digest, handsOff);
      iv[i / (kRounds / 16)] = static_cast<uint8_t>(digest[4]);
    }
  }
  Sha1Final(context, digest, handsOff);
  for (int m = 0; m < 4; m++)
    for (int n = 0; n < 4; n++) key[4 * m + n] = static_cast<uint8_t>(digest[m] >> (8 * n));

  derivations++;
  SecureWipe(units, sizeof units);
  SecureWipe(work, sizeof work);
  SecureWipe(digest, sizeof digest);
}

}  // namespace

void SetCryptKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt,
                 bool handsOff, bool oldOnly) {
  if (password == nullptr || password[0] == 0 || oldOnly) return;

  // At most 127 bytes take part, so a longer password cannot overrun a cache entry.
  char bounded[128];
  size_t length = strnlen(password, sizeof bounded - 1);
  memcpy(bounded, password, length);
  bounded[length] = 0;

  const KeyCacheEntry* found = nullptr;
  for (const KeyCacheEntry& entry : cache) {
    if (Matches(entry, bounded, salt, handsOff)) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    KeyCacheEntry& entry = cache[nextSlot];
    Derive(bounded, salt, handsOff, entry.key, entry.iv);
    memcpy(entry.password, bounded, sizeof bounded);
    entry.saltPresent = salt != nullptr;
    if (salt != nullptr) memcpy(entry.salt, salt, 8);
    entry.handsOff = handsOff;
    nextSlot = (nextSlot + 1) % kCacheEntries;
    found = &entry;
  }
  memcpy(decryptor.derivedKey, found->key, 16);
  memcpy(decryptor.derivedIv, found->iv, 16);
  decryptor.AesInit(kAesModeDecrypt, decryptor.derivedKey, decryptor.derivedIv);
  SecureWipe(bounded, sizeof bounded);
}

void SetPasswordWidener(PasswordWidener widen) { widener = widen ? widen : WidenAnsi; }

void WipeKeyCache() {
  SecureWipe(cache, sizeof cache);
  nextSlot = 0;
}

long KeyDerivationCount() { return derivations; }
