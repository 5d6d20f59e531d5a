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
//
// The main table's lookup may also join two literals: where a literal's code is short enough
// that the next code within the lookup width is a literal too, the entry yields both, which
// halves the chain of dependent lookups on literal runs.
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
  // extraBits (optional): the extra-bit count of each symbol (0..31). literalPairs: symbols
  // below 256 are literals, and the lookup joins two short literal codes in one entry.
  void Build(const uint8_t* lengths, int count, const uint8_t* extraBits = nullptr,
             bool literalPairs = false);

  uint32_t Decode(BitInput& input) const {
    int length;
    uint32_t symbol = DecodePeek(input.Peek16(), &length);
    input.SkipBits(length);
    return symbol;
  }
  // The symbol whose code starts a 16-bit peek, and the code's length.
  uint32_t DecodePeek(uint32_t peek, int* length) const {
    uint32_t v = peek & 0xFFFE;
    uint32_t q = quick_[v >> quickShift_];
    if (q & kBitsMask) {
      *length = static_cast<int>(FirstLength(q));
      return FirstSymbol(q);
    }
    return DecodeSlow(v, length);
  }

  // ---- lookup entries ----
  // The decoder takes an entry for the bits ahead, held left-justified in a 64-bit word, and
  // reads from it how many bits to drop and what they stand for. An entry holds, from the
  // bottom: the symbol (9 bits) and its extra-bit count (5 bits); at kBitsShift the number of
  // bits the entry consumes (6 bits), then the length of its first code (4 bits). A single
  // symbol's entry consumes its code and its extra bits together, so that the decoder drops
  // both with one shift and reads the extra bits off the word before it, not after. A literal
  // entry (symbols below 256 of a table built with literal pairs) has kLiteralFlag; a literal
  // pair also kPairFlag, and then the low 16 bits are the two bytes, the first in the low byte.
  // Codes longer than the lookup get no entry (0) in the lookup; LongEntry decodes those.
  static constexpr uint32_t kLiteralFlag = 1u << 31;
  static constexpr uint32_t kPairFlag = 1u << 30;
  static constexpr int kBitsShift = 16;
  static constexpr int kFirstShift = 22;
  static constexpr uint32_t kBitsMask = 63u << kBitsShift;

  // The entry for the bits ahead: for a table of more than 64 symbols (the wide lookup), and
  // for one of at most 64.
  uint32_t EntryWide(uint64_t word) const {
    return Checked(quick_[word >> (64 - kQuickBits)], word);
  }
  uint32_t EntryNarrow(uint64_t word) const {
    return Checked(quick_[word >> (64 - kSmallQuickBits)], word);
  }
  // The entry of a code longer than the lookup, of a single symbol.
  uint32_t LongEntry(uint64_t word) const;
  static uint32_t EntryBits(uint32_t q) { return (q >> kBitsShift) & 63; }
  static uint32_t EntrySymbol(uint32_t q) { return q & 0x1FF; }
  static uint32_t EntryExtra(uint32_t q) { return (q >> 9) & 31; }
  static uint32_t EntryCodeLength(uint32_t q) { return (q >> kFirstShift) & 15; }

  // Single-symbol decoders over entries (the first symbol of a pair), with the symbol's
  // extra-bit count: for a table of more than 64 symbols, and for one of at most 64.
  uint32_t DecodeWide(uint64_t word, int* length, uint32_t* extra) const {
    return DecodeEntry(EntryWide(word), length, extra);
  }
  uint32_t DecodeNarrow(uint64_t word, int* length, uint32_t* extra) const {
    return DecodeEntry(EntryNarrow(word), length, extra);
  }

  uint32_t symbolCount = 0;
  uint32_t limit[16] = {};
  uint32_t firstIndex[16] = {};
  uint32_t symbols[kMaxSymbols] = {};

 private:
  static uint32_t FirstLength(uint32_t q) { return EntryCodeLength(q); }
  static uint32_t FirstSymbol(uint32_t q) { return q & ((q & kPairFlag) ? 0xFF : 0x1FF); }
  uint32_t Checked(uint32_t q, uint64_t word) const {
#if defined(__GNUC__)
    if (__builtin_expect((q & kBitsMask) == 0, 0)) return LongEntry(word);
#else
    if ((q & kBitsMask) == 0) return LongEntry(word);
#endif
    return q;
  }
  static uint32_t DecodeEntry(uint32_t q, int* length, uint32_t* extra) {
    *length = static_cast<int>(FirstLength(q));
    *extra = (q & kPairFlag) ? 0 : EntryExtra(q);
    return FirstSymbol(q);
  }
  // The entry of one symbol whose code has length bits.
  uint32_t SingleEntry(uint32_t symbol, uint32_t length) const {
    uint32_t extra = extraBits_[symbol];
    uint32_t q = (length + extra) << kBitsShift | length << kFirstShift | extra << 9 | symbol;
    return symbol < 256 && literalEntries_ ? q | kLiteralFlag : q;
  }
  // Joins a second literal into each literal entry whose code leaves room for one; no first
  // code longer than longestFirst does.
  void AddLiteralPairs(uint32_t longestFirst);

  uint32_t DecodeSlow(uint32_t v, int* length) const;
  uint32_t quick_[1 << kQuickBits] = {};
  uint8_t extraBits_[kMaxSymbols] = {};
  bool literalEntries_ = false;
  int quickShift_ = 16 - kQuickBits;
};
