// SHA-1 as the key set-up uses it. The digest is the five state words. With handsOff false a
// whole 64-byte block taken straight from the caller's data is left holding the last sixteen
// message schedule words (W[64..79], little-endian): the key set-up of older archives hashes
// its buffer again after that, so the overwrite is part of the format.
#pragma once
#include <cstdint>

struct Sha1 {
  uint32_t state[5];
  uint32_t count[2];  // message length in bits: low word, high word
  uint8_t buffer[64];
};

void Sha1Init(Sha1& context);
void Sha1Update(Sha1& context, uint8_t* data, uint32_t length, bool handsOff);
void Sha1Final(Sha1& context, uint32_t digest[5], bool handsOff);
void Sha1Transform(uint32_t state[5], uint8_t block[64], bool handsOff);

// Hands-off update of read-only data.
void Sha1UpdateConst(Sha1& context, const void* data, uint32_t length);
