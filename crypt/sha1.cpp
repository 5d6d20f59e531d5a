// SHA-1 context handling (buffering, bit count, padding) and the portable compression. The
// compression keeps the message schedule in a 16-word circular array, so after the last round
// the array holds W[64..79]; the overwriting variant stores that array over the caller's block.
#include "crypt/sha1.h"

#include <cstring>

#include "crypt/cpu_features.h"
#include "crypt/secure_wipe.h"
#include "crypt/sha1_paths.h"

namespace {

// Called here only with 1, 5 and 30; n must stay in 1..31, as a shift by 32 is undefined for a
// 32-bit value.
inline uint32_t Rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Big-endian: bytes 01 02 03 04 give 0x01020304.
inline uint32_t LoadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Low byte first: 0x01020304 lands as 04 03 02 01, the order in which overwritten blocks hold the
// schedule words.
inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Zero blocks return before the feature check, which Sha1Update relies on when no whole block
// follows the buffered one.
inline void CompressBlocks(uint32_t state[5], uint8_t* data, size_t blocks, bool overwrite) {
  if (blocks == 0) return;
  if (UsableCpuFeatures().sha)
    Sha1BlocksShaNi(state, data, blocks, overwrite);
  else
    Sha1BlocksPortable(state, data, blocks, overwrite);
}

}  // namespace

// e gains rol5(a), the round function, the constant and the schedule word, and b is rotated by 30;
// rounds 0..15 read the loaded words, later ones extend the ring through Next.
#define SHA1_ROUND(a, b, c, d, e, f, k, t)      \
  do {                                          \
    uint32_t word = t < 16 ? w[t] : Next(w, t); \
    e += Rol(a, 5) + (f) + (k) + word;          \
    b = Rol(b, 30);                             \
  } while (0)

namespace {

// W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) in a 16-slot ring, where t+13, t+8 and t+2 are
// t-3, t-8 and t-14 modulo 16. For t = 16, slots 13, 8, 2 and 0 are read, and slot 0, which held
// W[0], is reused.
inline uint32_t Next(uint32_t* w, int t) {
  uint32_t v = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
  w[t & 15] = v;
  return v;
}

// Five rounds rename the variables back to where they started, so a group of five with the
// roles rotated covers the whole 80 rounds without moving values.
template <int kStage>
inline uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) {
  if (kStage == 0) return d ^ (b & (c ^ d));
  if (kStage == 2) return (b & c) | (d & (b | c));
  return b ^ c ^ d;
}

template <int kStage>
inline void FiveRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e,
                       uint32_t* w, int t) {
  // Stage 0 covers rounds 0..19, stage 1 rounds 20..39, stage 2 rounds 40..59 and stage 3 rounds
  // 60..79, each with its own constant.
  constexpr uint32_t k = kStage == 0   ? 0x5A827999u
                         : kStage == 1 ? 0x6ED9EBA1u
                         : kStage == 2 ? 0x8F1BBCDCu
                                       : 0xCA62C1D6u;
  SHA1_ROUND(a, b, c, d, e, Mix<kStage>(b, c, d), k, t);
  SHA1_ROUND(e, a, b, c, d, Mix<kStage>(a, b, c), k, t + 1);
  SHA1_ROUND(d, e, a, b, c, Mix<kStage>(e, a, b), k, t + 2);
  SHA1_ROUND(c, d, e, a, b, Mix<kStage>(d, e, a), k, t + 3);
  SHA1_ROUND(b, c, d, e, a, Mix<kStage>(c, d, e), k, t + 4);
}

}  // namespace

void Sha1BlocksPortable(uint32_t state[5], uint8_t* data, size_t blocks, bool overwrite) {
  for (; blocks > 0; blocks--, data += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = LoadBe32(data + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 20; t += 5) FiveRounds<0>(a, b, c, d, e, w, t);
    for (int t = 20; t < 40; t += 5) FiveRounds<1>(a, b, c, d, e, w, t);
    for (int t = 40; t < 60; t += 5) FiveRounds<2>(a, b, c, d, e, w, t);
    for (int t = 60; t < 80; t += 5) FiveRounds<3>(a, b, c, d, e, w, t);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    // Round 64 + k last wrote slot k, so w[k] is W[64 + k], and block bytes 4k..4k+3 receive it
    // low byte first.
    if (overwrite)
      for (int i = 0; i < 16; i++) StoreLe32(data + 4 * i, w[i]);
    // The schedule is derived from the message, so it is cleared after every block.
    SecureWipe(w, sizeof w);
  }
}

#if !(defined(__i386__) || defined(__x86_64__))
void Sha1BlocksShaNi(uint32_t state[5], uint8_t* data, size_t blocks, bool overwrite) {
  Sha1BlocksPortable(state, data, blocks, overwrite);
}
#endif

void Sha1Init(Sha1& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  context.state[4] = 0xC3D2E1F0u;
  context.count[0] = context.count[1] = 0;
}

// The transform reads the block into registers, so hands-off needs no copy of it: the caller's
// block is simply not written back.
void Sha1Transform(uint32_t state[5], uint8_t block[64], bool handsOff) {
  CompressBlocks(state, block, 1, !handsOff);
}

void Sha1Update(Sha1& context, uint8_t* data, uint32_t length, bool handsOff) {
  // j is the number of bytes already buffered; count[0] holds bits, so 80 bits gives j = 10.
  uint32_t j = (context.count[0] >> 3) & 63;
  // length << 3 drops the top three bits of length, which length >> 29 adds to the high word; a
  // sum smaller than the old count means it wrapped and carries one.
  uint32_t low = context.count[0] + (length << 3);
  if (low < context.count[0]) context.count[1]++;
  context.count[0] = low;
  context.count[1] += length >> 29;

  uint32_t i = 0;
  // Reached once the buffer can be filled. With j = 10 and length 100, 54 bytes complete the
  // buffered block, (100 - 54) / 64 = 0 blocks go directly, and 46 bytes are buffered. Only blocks
  // compressed from data + i are overwritten in the caller's memory.
  if (j + length > 63) {
    i = 64 - j;
    memcpy(context.buffer + j, data, i);
    CompressBlocks(context.state, context.buffer, 1, !handsOff);
    uint32_t blocks = (length - i) / 64;
    CompressBlocks(context.state, data + i, blocks, !handsOff);
    i += blocks * 64;
    j = 0;
  }
  memcpy(context.buffer + j, data + i, length - i);
}

void Sha1UpdateConst(Sha1& context, const void* data, uint32_t length) {
  // Hands-off never writes to the data.
  Sha1Update(context, static_cast<uint8_t*>(const_cast<void*>(data)), length, true);
}

// The length is captured before padding, big-endian, high word first. 0x80 and zeros follow until
// the byte count is 56 modulo 64 (504 masks bits 3..8 of the bit count), and the 8 length bytes
// close the last block: "abc" gets 0x80 plus 52 zeros. These small updates always fit in the
// buffer, so handsOff only decides whether the buffer is overwritten.
void Sha1Final(Sha1& context, uint32_t digest[5], bool handsOff) {
  uint8_t countBytes[8];
  for (int i = 0; i < 8; i++)
    countBytes[i] = static_cast<uint8_t>(context.count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
  uint8_t pad = 0x80;
  Sha1Update(context, &pad, 1, handsOff);
  pad = 0;
  while ((context.count[0] & 504) != 448) Sha1Update(context, &pad, 1, handsOff);
  Sha1Update(context, countBytes, 8, handsOff);
  for (int i = 0; i < 5; i++) digest[i] = context.state[i];
  SecureWipe(&context, sizeof context);
  SecureWipe(countBytes, sizeof countBytes);
}
