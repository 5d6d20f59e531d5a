// Test support: inputs aimed at parts of the LZ coder (far matches at distances with equal low
// bits, the four recent distances, the last match repeated, long copies from far back), shared
// by the tests of the greedy and the priced parse. Deterministic for a seed.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace lz_sample {

using Bytes = std::vector<uint8_t>;

inline Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// 16-byte records that differ in a few fields: far matches at distances with equal low bits.
inline Bytes Records(size_t n) {
  std::mt19937 rng(3);
  Bytes b;
  Bytes pool = Random(4096, 9);
  while (b.size() < n) {
    size_t from = (rng() % 256) * 16;
    b.insert(b.end(), pool.begin() + from, pool.begin() + from + 16);
    b[b.size() - 1 - rng() % 3] ^= static_cast<uint8_t>(rng());
  }
  b.resize(n);
  return b;
}

// Records from a few sources interleaved with short edits: the cheapest step after an edit is
// one of the four recent distances, not always the newest.
inline Bytes Interleaved(size_t n) {
  std::mt19937 rng(11);
  Bytes pool = Random(1 << 16, 12);
  Bytes b;
  const size_t sources[4] = {0, 1000, 20000, 50000};
  while (b.size() < n) {
    size_t from = sources[rng() % 4] + (b.size() % 997);
    size_t len = 3 + rng() % 12;
    b.insert(b.end(), pool.begin() + from, pool.begin() + from + len);
    b.push_back(static_cast<uint8_t>(rng()));
  }
  b.resize(n);
  return b;
}

// A short pattern over and over with a changing byte between copies: the same match again
// (last-match symbol) and two-byte matches close by.
inline Bytes Stutter(size_t n) {
  Bytes b;
  std::mt19937 rng(13);
  while (b.size() < n) {
    static const uint8_t pattern[] = {'a', 'b', 'c', 'd', 'e'};
    b.insert(b.end(), pattern, pattern + 5);
    b.push_back(static_cast<uint8_t>('0' + rng() % 4));
    if (rng() % 5 == 0) b.push_back(static_cast<uint8_t>(rng() % 3));
  }
  b.resize(n);
  return b;
}

// Far copies with edits: long matches with far-distance bonuses and low-distance symbols.
inline Bytes FarCopies() {
  Bytes b = Random(280000, 15);
  for (size_t off : {size_t(0x1800), size_t(0x2100), size_t(0x41000)}) {
    Bytes part(b.end() - off, b.end() - off + 3000);
    for (size_t i = 0; i < part.size(); i += 61) part[i] ^= 0x33;
    b.insert(b.end(), part.begin(), part.end());
  }
  return b;
}

}  // namespace lz_sample
