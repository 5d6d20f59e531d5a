// HuffmanTable: the canonical Huffman decode table of the LZ decoder. Codes are assigned by
// length and, within one length, by increasing symbol number; `limit` holds the left-justified
// 16-bit bound of each code length, so a peek is decoded by finding the first bound above it.
//
// On top of the bounds the table keeps a direct lookup of up to kQuickBits bits: every code of
// at most that length is found with one load. The lookup is derived from the bounds and gives the same
// results as the bisection; longer codes take the bisection.
//
// A table may also carry, per symbol, the number of extra bits that follow its code in the
// stream (length and distance slots). The decoder gets that count from the same load as the
// symbol, so the shift past the extra bits need not wait for a second table load.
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
  // extraBits (optional): the extra-bit count of each symbol, for decodeWide (0..7) and
  // decodeNarrow (0..31).
  void build(const uint8_t* lengths, int count, const uint8_t* extraBits = nullptr);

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
      return q & symbolMask;
    }
    return decodeSlow(v, length);
  }

  // The same for a table of more than 64 symbols (always the wide lookup), on the bits ahead
  // held left-justified in a 64-bit word: the lookup shift is a constant. *extra receives the
  // symbol's extra-bit count.
  uint32_t decodeWide(uint64_t word, int* length, uint32_t* extra) const {
    uint32_t q = quick[word >> (64 - kQuickBits)];
    if (q & 0xF000) {
      *length = static_cast<int>(q >> 12);
      *extra = (q >> kWideSymbolBits) & 0x07;
      return q & kWideSymbolMask;
    }
    return decodeLong(word, length, extra);
  }

  // The same for a table of at most 64 symbols (always the narrow lookup).
  uint32_t decodeNarrow(uint64_t word, int* length, uint32_t* extra) const {
    uint32_t q = quick[word >> (64 - kSmallQuickBits)];
    if (q & 0xF000) {
      *length = static_cast<int>(q >> 12);
      *extra = (q >> kNarrowSymbolBits) & 0x1F;
      return q & kNarrowSymbolMask;
    }
    return decodeLong(word, length, extra);
  }

  uint32_t symbolCount = 0;
  uint32_t limit[16] = {};
  uint32_t firstIndex[16] = {};
  uint32_t symbols[kMaxSymbols] = {};

 private:
  // A lookup entry packs, from the top: the code length (4 bits), the extra-bit count and the
  // symbol; wide tables have 9-bit symbols and at most 7 extra bits, narrow ones 7-bit symbols
  // and at most 31 extra bits. 0 when the code is longer than the lookup.
  static constexpr int kWideSymbolBits = 9;
  static constexpr uint32_t kWideSymbolMask = (1u << kWideSymbolBits) - 1;
  static constexpr int kNarrowSymbolBits = 7;
  static constexpr uint32_t kNarrowSymbolMask = (1u << kNarrowSymbolBits) - 1;

  uint32_t decodeSlow(uint32_t v, int* length) const;
  uint32_t decodeLong(uint64_t word, int* length, uint32_t* extra) const;
  uint16_t quick[1 << kQuickBits] = {};
  uint8_t extraBits_[kMaxSymbols] = {};
  uint32_t symbolMask = kWideSymbolMask;
  int quickShift = 16 - kQuickBits;
};
