// Helpers of the LZ encoder's match finding and symbol costs, shared by the match finders, the
// parsers and the block writer: prefix hashes, match length, the slots of lengths and distances,
// and where each table lies in a table set.
#pragma once
#include <cstdint>
#include <cstring>

#include "unpack/lz_tables.h"

namespace lzpack {

constexpr uint32_t kHash3Bits = 15;
constexpr uint32_t kMaxLength = 257;  // longest match of every symbol kind
constexpr uint32_t kMaxDistance = lz::kWindowSize - 1024;

// A match longer than kRunLength at a distance below kRunPeriod is a run (zeros, a short pattern
// repeated): the positions inside it add nothing to the match tables that its first period
// does not, so only its last kRunTail, where the data that follows may start to differ, go in.
constexpr uint32_t kRunLength = 64;
constexpr uint32_t kRunPeriod = 64;
constexpr uint32_t kRunTail = 16;
inline bool IsRun(uint32_t length, uint32_t distance) {
  return length > kRunLength && distance < kRunPeriod;
}

// Offsets of the four tables inside a table set of 404 lengths.
constexpr int kDistanceOffset = lz::kMainSymbols;
constexpr int kLowOffset = kDistanceOffset + lz::kDistanceSymbols;
constexpr int kRepeatOffset = kLowOffset + lz::kLowDistanceSymbols;

inline uint32_t Hash4(const uint8_t* p, uint32_t bits) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - bits);
}
inline uint32_t Load32(const uint8_t* p) {  // little-endian, as the hashes expect
  uint32_t v;
  std::memcpy(&v, p, 4);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}
// The buffer has a spare tail, so the fourth byte may be loaded (and dropped) at its end.
inline uint32_t Hash3(const uint8_t* p) {
  uint32_t v = Load32(p) & 0xFFFFFF;
  return (v * 2654435761u) >> (32 - kHash3Bits);
}

inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max) {
  uint32_t n = 0;
  while (n + 8 <= max) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < max && a[n] == b[n]) n++;
  return n;
}

struct SlotTables {
  uint8_t lengthSlot[256];
  uint8_t shortSlot[256];  // by distance - 1
  SlotTables() {
    for (int k = 0; k < 28; k++)
      for (int v = lz::kLengthBase[k]; v < lz::kLengthBase[k] + (1 << lz::kLengthBits[k]); v++)
        lengthSlot[v] = static_cast<uint8_t>(k);
    for (int v = 0; v < 256; v++) {
      int k = 7;
      while (lz::kShortDistanceBase[k] > v) k--;
      shortSlot[v] = static_cast<uint8_t>(k);
    }
  }
};
// Built at start-up from constant tables: no guard on every use, as a local static would have.
inline const SlotTables gSlots;
inline const SlotTables& Slots() { return gSlots; }

inline int DistanceSlot(uint32_t value) {  // value = distance - 1
  if (value < 4) return static_cast<int>(value);
  if (value < 0x20000) {  // two slots per bit count
    int n = 31 - __builtin_clz(value);
    return 2 * n + ((value >> (n - 1)) & 1);
  }
  if (value < 0x100000) return 34 + ((value - 0x20000) >> 16);
  return 48 + ((value - 0x100000) >> 18);
}
inline int ShortSlot(uint32_t value) {  // value = distance - 1, below 256
  return Slots().shortSlot[value];
}
inline uint32_t FarBonus(uint32_t distance) {
  return (distance >= lz::kFarDistance1) + (distance >= lz::kFarDistance2);
}

}  // namespace lzpack
