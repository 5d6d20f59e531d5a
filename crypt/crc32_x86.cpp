// CRC-32 by carry-less multiplication. Four 16-byte lanes are folded forward over the buffer:
// a lane X standing d bits before a block D contributes to the CRC exactly as
// X.lo * (x^(d+32) mod P) + X.hi * (x^(d-32) mod P) (bit-reflected, 128 bits) XORed into D.
// The final 16 bytes left after folding go through the table method, which needs no Barrett
// reduction and keeps the constants few.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>
#include <wmmintrin.h>

#include "crypt/cpu_features.h"
#include "crypt/crc32_paths.h"

namespace {

// x^n mod P in normal bit order (P = 0x104C11DB7).
constexpr uint32_t XPowModP(int n) {
  uint64_t r = 1;
  for (int i = 0; i < n; i++) {
    r <<= 1;
    if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
  }
  return static_cast<uint32_t>(r);
}

constexpr uint32_t Reflect32(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; i++)
    if (v & (1u << i)) r |= 1u << (31 - i);
  return r;
}

// Folding constants for a distance of d bits, as the low and high 64-bit halves of a vector.
constexpr uint64_t FoldLow(int d) { return static_cast<uint64_t>(Reflect32(XPowModP(d + 32))) << 1; }
constexpr uint64_t FoldHigh(int d) { return static_cast<uint64_t>(Reflect32(XPowModP(d - 32))) << 1; }

constexpr uint64_t kFold512Low = FoldLow(512), kFold512High = FoldHigh(512);
constexpr uint64_t kFold128Low = FoldLow(128), kFold128High = FoldHigh(128);

inline __m128i Constants(uint64_t low, uint64_t high) {
  return _mm_set_epi32(static_cast<int>(high >> 32), static_cast<int>(high),
                       static_cast<int>(low >> 32), static_cast<int>(low));
}

inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

VECTOR_ENTRY uint32_t Crc32UpdateClmul(uint32_t crc, const uint8_t* data, size_t size) {
  if (size < 64) return Crc32UpdatePortable(crc, data, size);

  // Folding starts from a zero register: the start value goes into the first four bytes.
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(data + 16);
  __m128i x2 = Load(data + 32);
  __m128i x3 = Load(data + 48);
  data += 64;
  size -= 64;

  const __m128i k512 = Constants(kFold512Low, kFold512High);
  while (size >= 64) {
    x0 = Fold(x0, k512, Load(data));
    x1 = Fold(x1, k512, Load(data + 16));
    x2 = Fold(x2, k512, Load(data + 32));
    x3 = Fold(x3, k512, Load(data + 48));
    data += 64;
    size -= 64;
  }

  const __m128i k128 = Constants(kFold128Low, kFold128High);
  __m128i x = Fold(x0, k128, x1);
  x = Fold(x, k128, x2);
  x = Fold(x, k128, x3);
  while (size >= 16) {
    x = Fold(x, k128, Load(data));
    data += 16;
    size -= 16;
  }

  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  crc = Crc32UpdatePortable(0, rest, sizeof rest);
  return Crc32UpdatePortable(crc, data, size);
}

#endif
