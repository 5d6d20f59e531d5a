// HuffmanTable: the canonical Huffman decode table of the LZ decoder. Codes are assigned by
// length and, within one length, by increasing symbol number; `limit` holds the left-justified
// 16-bit bound of each code length, so a peek is decoded by finding the first bound above it.
//
// On top of the bounds the table keeps a direct lookup of kQuickBits bits: every code of at most
// that length is found with one load. The lookup is derived from the bounds and gives the same
// results as the bisection; longer codes take the bisection.
#pragma once
#include <cstdint>

#include "unpack/bit_input.h"

class HuffmanTable {
 public:
  static constexpr int kMaxSymbols = 299;
  static constexpr int kQuickBits = 10;

  // lengths: count code lengths 0..15 (low 4 bits used; 0 = no code), count <= kMaxSymbols.
  void build(const uint8_t* lengths, int count);

  uint32_t decode(BitInput& input) const {
    uint32_t v = input.peek16() & 0xFFFE;
    uint32_t q = quick[v >> (16 - kQuickBits)];
    if (q & 0xF000) {
      input.skipBits(q >> 12);
      return q & 0x0FFF;
    }
    return decodeSlow(input, v);
  }

  uint32_t symbolCount = 0;
  uint32_t limit[16] = {};
  uint32_t firstIndex[16] = {};
  uint32_t symbols[kMaxSymbols] = {};

 private:
  uint32_t decodeSlow(BitInput& input, uint32_t v) const;
  // Code length << 12 | symbol, or 0 when the code is longer than kQuickBits.
  uint16_t quick[1 << kQuickBits] = {};
};
