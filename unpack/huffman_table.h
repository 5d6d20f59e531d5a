// HuffmanTable: the canonical Huffman decode table of the LZ decoder. Codes are assigned by
// length and, within one length, by increasing symbol number; `limit` holds the left-justified
// 16-bit bound of each code length, so a peek is decoded by finding the first bound above it.
//
// On top of the bounds the table keeps a direct lookup of up to kQuickBits bits: every code of
// at most that length is found with one load. The lookup is derived from the bounds and gives the same
// results as the bisection; longer codes take the bisection.
#pragma once
#include <cstdint>

#include "unpack/bit_input.h"

class HuffmanTable {
 public:
  static constexpr int kMaxSymbols = 299;
  // Width of the direct lookup: wide for the main table, whose literal codes run long on
  // poorly compressible data, narrow for the small alphabets.
  static constexpr int kQuickBits = 12;
  static constexpr int kSmallQuickBits = 9;

  // lengths: count code lengths 0..15 (low 4 bits used; 0 = no code), count <= kMaxSymbols.
  void build(const uint8_t* lengths, int count);

  uint32_t decode(BitInput& input) const {
    int length;
    uint32_t symbol = decodePeek(input.peek16(), &length);
    input.skipBits(length);
    return symbol;
  }
  // The symbol whose code starts a 16-bit peek, and the code's length.
  uint32_t decodePeek(uint32_t peek, int* length) const {
    uint32_t v = peek & 0xFFFE;
    uint32_t q = quick[v >> quickShift];
    if (q & 0xF000) {
      *length = static_cast<int>(q >> 12);
      return q & 0x0FFF;
    }
    return decodeSlow(v, length);
  }

  // The same for a table of more than 64 symbols (always the wide lookup), on the bits ahead
  // held left-justified in a 64-bit word: the lookup shift is a constant.
  uint32_t decodeWide(uint64_t word, int* length) const {
    uint32_t q = quick[word >> (64 - kQuickBits)];
    if (q & 0xF000) {
      *length = static_cast<int>(q >> 12);
      return q & 0x0FFF;
    }
    return decodeSlow(static_cast<uint32_t>(word >> 48) & 0xFFFE, length);
  }

  // The same for a table of at most 64 symbols (always the narrow lookup).
  uint32_t decodeNarrow(uint64_t word, int* length) const {
    uint32_t q = quick[word >> (64 - kSmallQuickBits)];
    if (q & 0xF000) {
      *length = static_cast<int>(q >> 12);
      return q & 0x0FFF;
    }
    return decodeSlow(static_cast<uint32_t>(word >> 48) & 0xFFFE, length);
  }

  uint32_t symbolCount = 0;
  uint32_t limit[16] = {};
  uint32_t firstIndex[16] = {};
  uint32_t symbols[kMaxSymbols] = {};

 private:
  uint32_t decodeSlow(uint32_t v, int* length) const;
  // Code length << 12 | symbol, or 0 when the code is longer than the lookup.
  uint16_t quick[1 << kQuickBits] = {};
  int quickShift = 16 - kQuickBits;
};
