// SHA-1 compression with the SHA instructions. Each vector holds four schedule words, the
// earliest in the top lane; sha1msg1/sha1msg2 extend the schedule four words at a time, so the
// four message vectors hold W[64..79] after the last group and can be stored over the block
// for the overwriting variant.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "crypt/cpu_features.h"
#include "crypt/sha1_paths.h"

namespace {

inline __m128i LoadWords(const uint8_t* p, __m128i byteSwap) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteSwap);
}

// W[t+16..t+19] from the four vectors before it.
inline __m128i NextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
  return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3);
}

}  // namespace

// Groups of four rounds alternate between two E registers: one is fed to the rounds while the
// other keeps the state before them, from which sha1nexte derives the next group's E.
#define GROUP_EVEN(m, f)                 \
  e0 = _mm_sha1nexte_epu32(e0, m);       \
  e1 = abcd;                             \
  abcd = _mm_sha1rnds4_epu32(abcd, e0, f)
#define GROUP_ODD(m, f)                  \
  e1 = _mm_sha1nexte_epu32(e1, m);       \
  e0 = abcd;                             \
  abcd = _mm_sha1rnds4_epu32(abcd, e1, f)

VECTOR_ENTRY void Sha1BlocksShaNi(uint32_t state[5], uint8_t* data, size_t blocks, bool overwrite) {
  const __m128i byteSwap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

  for (; blocks > 0; blocks--, data += 64) {
    const __m128i abcdSave = abcd;
    const __m128i eSave = e0;
    __m128i m0 = LoadWords(data, byteSwap);
    __m128i m1 = LoadWords(data + 16, byteSwap);
    __m128i m2 = LoadWords(data + 32, byteSwap);
    __m128i m3 = LoadWords(data + 48, byteSwap);
    __m128i e1;

    e0 = _mm_add_epi32(e0, m0);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    GROUP_ODD(m1, 0);
    GROUP_EVEN(m2, 0);
    GROUP_ODD(m3, 0);
    m0 = NextWords(m0, m1, m2, m3); GROUP_EVEN(m0, 0);   // rounds 16..19
    m1 = NextWords(m1, m2, m3, m0); GROUP_ODD(m1, 1);
    m2 = NextWords(m2, m3, m0, m1); GROUP_EVEN(m2, 1);
    m3 = NextWords(m3, m0, m1, m2); GROUP_ODD(m3, 1);
    m0 = NextWords(m0, m1, m2, m3); GROUP_EVEN(m0, 1);
    m1 = NextWords(m1, m2, m3, m0); GROUP_ODD(m1, 1);    // rounds 36..39
    m2 = NextWords(m2, m3, m0, m1); GROUP_EVEN(m2, 2);
    m3 = NextWords(m3, m0, m1, m2); GROUP_ODD(m3, 2);
    m0 = NextWords(m0, m1, m2, m3); GROUP_EVEN(m0, 2);
    m1 = NextWords(m1, m2, m3, m0); GROUP_ODD(m1, 2);
    m2 = NextWords(m2, m3, m0, m1); GROUP_EVEN(m2, 2);   // rounds 56..59
    m3 = NextWords(m3, m0, m1, m2); GROUP_ODD(m3, 3);
    m0 = NextWords(m0, m1, m2, m3); GROUP_EVEN(m0, 3);
    m1 = NextWords(m1, m2, m3, m0); GROUP_ODD(m1, 3);
    m2 = NextWords(m2, m3, m0, m1); GROUP_EVEN(m2, 3);
    m3 = NextWords(m3, m0, m1, m2); GROUP_ODD(m3, 3);    // rounds 76..79

    e0 = _mm_sha1nexte_epu32(e0, eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);

    if (overwrite) {
      __m128i* out = reinterpret_cast<__m128i*>(data);
      _mm_storeu_si128(out, _mm_shuffle_epi32(m0, 0x1B));
      _mm_storeu_si128(out + 1, _mm_shuffle_epi32(m1, 0x1B));
      _mm_storeu_si128(out + 2, _mm_shuffle_epi32(m2, 0x1B));
      _mm_storeu_si128(out + 3, _mm_shuffle_epi32(m3, 0x1B));
    }
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#endif
