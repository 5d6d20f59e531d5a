// AES-128-CBC with the AES instructions. The decryptor's round keys 1..9 are already in the
// inverse-mixed form that aesdec expects. CBC decryption has no chain between blocks, so
// several blocks are decrypted side by side to hide the instruction latency; encryption is
// serial by nature.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>
#include <wmmintrin.h>

#include "crypt/aes_paths.h"
#include "crypt/cpu_features.h"

namespace {

#if defined(__x86_64__)
constexpr int kLanes = 8;  // 16 vector registers: eight blocks in flight
#else
constexpr int kLanes = 4;  // 8 vector registers on 32-bit x86
#endif

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

VECTOR_ENTRY void AesCbcDecryptNi(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                     size_t blocks) {
  __m128i k[11];
  for (int r = 0; r < 11; r++) k[r] = Load(roundKeys[r]);
  __m128i chain = Load(iv);

  while (blocks >= static_cast<size_t>(kLanes)) {
    __m128i c[kLanes], x[kLanes];
    for (int i = 0; i < kLanes; i++) {
      c[i] = Load(data + 16 * i);
      x[i] = _mm_xor_si128(c[i], k[10]);
    }
    for (int r = 9; r >= 1; r--)
      for (int i = 0; i < kLanes; i++) x[i] = _mm_aesdec_si128(x[i], k[r]);
    for (int i = 0; i < kLanes; i++) x[i] = _mm_aesdeclast_si128(x[i], k[0]);
    Store(data, _mm_xor_si128(x[0], chain));
    for (int i = 1; i < kLanes; i++) Store(data + 16 * i, _mm_xor_si128(x[i], c[i - 1]));
    chain = c[kLanes - 1];
    data += 16 * kLanes;
    blocks -= kLanes;
  }
  for (; blocks > 0; blocks--, data += 16) {
    __m128i c = Load(data);
    __m128i x = _mm_xor_si128(c, k[10]);
    for (int r = 9; r >= 1; r--) x = _mm_aesdec_si128(x, k[r]);
    x = _mm_aesdeclast_si128(x, k[0]);
    Store(data, _mm_xor_si128(x, chain));
    chain = c;
  }
  Store(iv, chain);
}

VECTOR_ENTRY void AesCbcEncryptNi(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                     size_t blocks) {
  __m128i k[11];
  for (int r = 0; r < 11; r++) k[r] = Load(roundKeys[r]);
  __m128i chain = Load(iv);
  for (; blocks > 0; blocks--, data += 16) {
    __m128i x = _mm_xor_si128(_mm_xor_si128(Load(data), chain), k[0]);
    for (int r = 1; r <= 9; r++) x = _mm_aesenc_si128(x, k[r]);
    chain = _mm_aesenclast_si128(x, k[10]);
    Store(data, chain);
  }
  Store(iv, chain);
}

#endif
