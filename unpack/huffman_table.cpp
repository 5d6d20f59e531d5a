// Building the canonical decode table and the bisection decode of long codes.
#include "unpack/huffman_table.h"

#include <cstring>

namespace {

// The code length of a 16-bit peek (low bit cleared): the smallest n in 1..14 with v < limit[n],
// else 15. Four comparisons by bisection over the ascending bounds.
inline int CodeLength(const uint32_t* limit, uint32_t v) {
  if (v < limit[8]) {
    if (v < limit[4]) {
      if (v < limit[2]) return v < limit[1] ? 1 : 2;
      return v < limit[3] ? 3 : 4;
    }
    if (v < limit[6]) return v < limit[5] ? 5 : 6;
    return v < limit[7] ? 7 : 8;
  }
  if (v < limit[12]) {
    if (v < limit[10]) return v < limit[9] ? 9 : 10;
    return v < limit[11] ? 11 : 12;
  }
  if (v < limit[14]) return v < limit[13] ? 13 : 14;
  return 15;
}

}  // namespace

void HuffmanTable::Build(const uint8_t* lengths, int count, const uint8_t* extraBits,
                         bool literalPairs) {
  if (extraBits != nullptr) {
    std::memcpy(extraBits_, extraBits, count);
  } else {
    std::memset(extraBits_, 0, count);
  }
  uint32_t cnt[16] = {};
  for (int i = 0; i < count; i++) cnt[lengths[i] & 0x0F]++;
  cnt[0] = 0;
  std::memset(symbols, 0, sizeof(symbols));
  limit[0] = 0;
  firstIndex[0] = 0;
  uint32_t n = 0;
  for (int len = 1; len < 16; len++) {
    n = 2 * (n + cnt[len]);
    uint32_t bound = n << (15 - len);
    limit[len] = bound > 0xFFFF ? 0xFFFF : bound;
    firstIndex[len] = firstIndex[len - 1] + cnt[len - 1];
  }
  uint32_t next[16];
  std::memcpy(next, firstIndex, sizeof(next));
  for (int s = 0; s < count; s++) {
    int len = lengths[s] & 0x0F;
    if (len != 0) symbols[next[len]++] = s;
  }
  symbolCount = count;
  literalEntries_ = literalPairs;

  // The direct lookup: the codes of up to the lookup width w, in canonical order, cover
  // consecutive runs of entries (2^(w - length) each) from the start; the rest is 0. Filled run
  // by run, which costs a store per entry and not a bound search.
  bool wide = count > 64;
  int bits = wide ? kQuickBits : kSmallQuickBits;
  quickShift_ = 16 - bits;
  uint32_t size = 1u << bits;
  uint32_t filled = 0;
  for (int len = 1; len <= bits; len++) {
    uint32_t run = 1u << (bits - len);
    uint32_t end = firstIndex[len] + cnt[len];
    for (uint32_t i = firstIndex[len]; i < end; i++) {
      // An over-full set of lengths: the bounds cap at 0xFFFF and the rest is unreachable.
      if (filled + run > size) break;
      uint32_t q = SingleEntry(symbols[i], static_cast<uint32_t>(len));
      uint32_t* d = quick_ + filled;
      for (uint32_t k = 0; k < run; k++) d[k] = q;
      filled += run;
    }
  }
  if (filled < size) std::memset(quick_ + filled, 0, (size - filled) * sizeof(quick_[0]));
  if (literalPairs && wide) {
    // No pair fits when even the two shortest literal codes together exceed the lookup.
    int shortest = 16;
    for (int i = 0; i < count && i < 256; i++) {
      int len = lengths[i] & 0x0F;
      if (len != 0 && len < shortest) shortest = len;
    }
    if (2 * shortest <= kQuickBits) AddLiteralPairs(kQuickBits - shortest);
  }
}

void HuffmanTable::AddLiteralPairs(uint32_t longestFirst) {
  // Entry i's first code takes n bits; the next code starts at bit n of the index, and its own
  // entry is found at the index shifted left by n (the bits past the index read as zeros). It
  // is taken when it lies wholly within the index. Entries already joined still tell their
  // first code, so the table is rewritten in place. Shorter codes come first in the lookup, so
  // the entries whose first code leaves room for a second one are a leading part of it.
  constexpr uint32_t kSize = 1u << kQuickBits;
  for (uint32_t i = 0; i < kSize; i++) {
    uint32_t q = quick_[i];
    uint32_t n = FirstLength(q);
    if (n == 0 || n > longestFirst) break;
    if (!(q & kLiteralFlag)) continue;
    uint32_t next = quick_[(i << n) & (kSize - 1)];
    uint32_t m = FirstLength(next);
    if (!(next & kLiteralFlag) || m == 0 || n + m > kQuickBits) continue;
    quick_[i] = kLiteralFlag | kPairFlag | n << kFirstShift | (n + m) << kBitsShift |
                (next & 0xFF) << 8 | (q & 0xFF);
  }
}

uint32_t HuffmanTable::DecodeSlow(uint32_t v, int* length) const {
  int len = CodeLength(limit, v);
  *length = len;
  uint32_t i = firstIndex[len] + ((v - limit[len - 1]) >> (16 - len));
  if (i >= symbolCount) i = 0;
  return symbols[i];
}

uint32_t HuffmanTable::LongEntry(uint64_t word) const {
  int length;
  uint32_t s = DecodeSlow(static_cast<uint32_t>(word >> 48) & 0xFFFE, &length);
  return SingleEntry(s, static_cast<uint32_t>(length));
}
