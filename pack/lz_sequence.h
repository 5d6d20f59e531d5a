// The symbols a parser chooses and the block writer sends: a match in the form the decoder's
// match state allows, the stored item of each symbol of a block, and counts of what was sent.
#pragma once
#include <cstdint>

enum class LzMatchKind : uint8_t {
  kNone,    // a literal
  kLong,
  kRecent,  // one of the four recent distances (repIndex), or the last match repeated (-1)
  kShort,
};

struct LzMatch {
  uint32_t length = 0;
  uint32_t distance = 0;
  LzMatchKind kind = LzMatchKind::kNone;
  int repIndex = 0;
};

// Low-distance decision of an item: a low-table symbol 0..16, or none (the decoder reuses the
// previous low bits during a repeat run).
constexpr uint8_t kLowImplicit = 0xFF;

// One symbol of a block, as kept until the block's tables are known.
struct LzItem {
  // Built in place by emplace_back: a copy from a temporary would be read back as wider words
  // than it was written in, which stalls on every symbol.
  LzItem(uint32_t distance, uint16_t length, uint16_t symbol)
      : distance(distance), length(length), symbol(symbol), low(0) {}
  uint32_t distance;  // for a filter record: its index in the block's records
  uint16_t length;
  uint16_t symbol;  // literal byte, 258, 259+k, kShortMatch, kLongMatch or kFilterRecord
  uint8_t low;      // low-distance decision of far long matches
};

// Symbols written, by kind (for tests and the benchmark driver).
struct LzSymbolCounts {
  uint64_t literals = 0;
  uint64_t longMatches = 0;
  uint64_t lowRepeats = 0;  // low-distance repeat symbols
  uint64_t recentMatches = 0;
  uint64_t lastMatches = 0;
  uint64_t shortMatches = 0;
  uint64_t tableSets = 0;
  uint64_t filterRecords = 0;
  // Steps of a price-based parse that did not fit the match state when sent and went out in
  // another form (none, unless the parser's state tracking is wrong).
  uint64_t pathRepairs = 0;
};
