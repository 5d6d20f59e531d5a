// Key set-up for encrypted entries and headers: the AES key and iv come from the password and
// an optional 8-byte salt through 262144 rounds of SHA-1. The last four results are cached, so
// the files of one archive pay for one derivation.
#pragma once
#include <cstdint>

#include "crypt/aes.h"
#include "platform/wide_char.h"

// Derives (or finds in the cache) the key and iv for the password (ANSI, at most 127 bytes are
// used) and salt (8 bytes or null), stores them in derivedKey/derivedIv and initialises the
// decryptor for decryption. handsOff selects the derivation of unpack version 36 and later;
// with oldOnly set (the older cipher, which has no decryptor), or an empty password, nothing
// happens.
void SetCryptKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt,
                 bool handsOff, bool oldOnly);

// The password reaches the derivation as UTF-16 converted from the ANSI code page (AnsiToWide).
// Tests may install another conversion; null restores AnsiToWide. Same contract as AnsiToWide:
// size in units, true on success.
using PasswordWidener = bool (*)(const char* source, WChar* buffer, int size);
void SetPasswordWidener(PasswordWidener widen);

// Clears the cached passwords and keys (for the end of the run).
void WipeKeyCache();

// Number of full derivations done so far (cache misses), for tests and measurements.
long KeyDerivationCount();
