// The block writer: table sets and their choice, the symbols of a block with their extra bits,
// and the markers between blocks and files.
#include "pack/lz_block_writer.h"

#include <algorithm>
#include <cstring>

#include "pack/filter_record.h"
#include "pack/lz_huffman_builder.h"
#include "pack/lz_match_helpers.h"

using namespace lz;
using namespace lzpack;

namespace {

// 15 is the longest length a table nibble can hold; WriteTableSet escapes a literal 15 among the
// length code's lengths.
constexpr int kMaxCodeLength = 15;

// Writes a table set after the caller aligned the output: the block header bits (an LZ block;
// whether lengths are differences to the previous set) and the 404 lengths, run-length coded
// with the 20-symbol length code.
void WriteTableSet(const uint8_t* t, const uint8_t* previous, bool differences, LzBitWriter& w) {
  // The ops are gathered before writing because their counts decide the length code that writes
  // them.
  struct Op {
    uint8_t symbol;
    uint8_t extra;
  };
  Op ops[kTableSetSize];
  int opCount = 0;
  uint32_t freq[kLengthCodeSymbols] = {};
  auto add = [&](int symbol, int extra) {
    ops[opCount++] = Op{static_cast<uint8_t>(symbol), static_cast<uint8_t>(extra)};
    freq[symbol]++;
  };
  for (int i = 0; i < kTableSetSize;) {
    bool zero = t[i] == 0;
    // A run is either zeros or repeats of the length just before; only runs of three or more are
    // coded as runs, shorter ones fall through to single lengths.
    if (zero || (i > 0 && t[i] == t[i - 1])) {
      uint8_t value = zero ? 0 : t[i - 1];
      int run = 0;
      while (i + run < kTableSetSize && t[i + run] == value) run++;
      if (run >= 3) {
        while (run >= 3) {
          // Chunks of at most 138: 11..138 take a 7-bit extra (count - 11), 3..10 a 3-bit one
          // (count - 3). 141 zeros become 19 with 127, then 18 with 0; a leftover of one or two
          // goes back through the loop as single lengths.
          int c = std::min(run, 138);
          if (c >= 11) add(zero ? 19 : 17, c - 11);
          else add(zero ? 18 : 16, c - 3);
          i += c;
          run -= c;
        }
        continue;
      }
    }
    // A single length is stored as itself, or in difference mode as its difference to the previous
    // set's length modulo 16.
    add((t[i] - (differences ? previous[i] : 0)) & 0x0F, 0);
    i++;
  }
  uint8_t lengths[kLengthCodeSymbols];
  uint16_t codes[kLengthCodeSymbols];
  BuildCodeLengths(freq, kLengthCodeSymbols, kMaxCodeLength, lengths);
  BuildCanonicalCodes(lengths, kLengthCodeSymbols, codes);

  w.Put(0, 1);
  w.Put(differences ? 1 : 0, 1);
  // The length code's own lengths take 4 bits each; three or more zeros in a row become 15
  // followed by count - 2 (up to 17 zeros), so a real 15 is followed by a 0 nibble to tell it
  // apart. Five zeros give 15, 3.
  for (int i = 0; i < kLengthCodeSymbols;) {
    if (lengths[i] == 0) {
      int run = 0;
      while (i + run < kLengthCodeSymbols && lengths[i + run] == 0) run++;
      if (run >= 3) {
        int c = std::min(run, 17);
        w.Put(15, 4);
        w.Put(c - 2, 4);
        i += c;
        continue;
      }
    }
    w.Put(lengths[i], 4);
    if (lengths[i] == 15) w.Put(0, 4);
    i++;
  }
  for (int k = 0; k < opCount; k++) {
    int s = ops[k].symbol;
    w.Put(codes[s], lengths[s]);
    // Extra bits after each run symbol: 3 for the short runs (16, 18), 7 for the long ones (17,
    // 19).
    if (s == 16 || s == 18) w.Put(ops[k].extra, 3);
    if (s == 17 || s == 19) w.Put(ops[k].extra, 7);
  }
}

// Includes the accumulator's pending bits, so the plain and difference encodings of a set compare
// exactly.
size_t BitCount(const LzBitWriter& w) { return w.bytes.size() * 8 + w.PendingBits(); }

void BuildSetLengths(const uint32_t* freq, uint8_t* lengths) {
  BuildCodeLengths(freq, kMainSymbols, kMaxCodeLength, lengths);
  BuildCodeLengths(freq + kDistanceOffset, kDistanceSymbols, kMaxCodeLength,
                   lengths + kDistanceOffset);
  BuildCodeLengths(freq + kLowOffset, kLowDistanceSymbols, kMaxCodeLength, lengths + kLowOffset);
  BuildCodeLengths(freq + kRepeatOffset, kRepeatLengthSymbols, kMaxCodeLength,
                   lengths + kRepeatOffset);
}

void BuildSetCodes(const uint8_t* lengths, uint16_t* codes) {
  BuildCanonicalCodes(lengths, kMainSymbols, codes);
  BuildCanonicalCodes(lengths + kDistanceOffset, kDistanceSymbols, codes + kDistanceOffset);
  BuildCanonicalCodes(lengths + kLowOffset, kLowDistanceSymbols, codes + kLowOffset);
  BuildCanonicalCodes(lengths + kRepeatOffset, kRepeatLengthSymbols, codes + kRepeatOffset);
}

// Extra bits are left out; they are the same whichever tables are chosen.
uint64_t SymbolBits(const uint32_t* freq, const uint8_t* lengths) {
  uint64_t bits = 0;
  for (int i = 0; i < kTableSetSize; i++) bits += uint64_t(freq[i]) * lengths[i];
  return bits;
}

}  // namespace

void LzBlockWriter::Reset() {
  t_ = Tables();
  // Prices before any table exists: literals 8 bits, other main symbols 9, the repeat-last and
  // recent-distance symbols 7, the rest 6. literalPrice_ is in sixteenths of a bit, so 128 means 8
  // bits.
  for (int i = 0; i < kTableSetSize; i++) t_.price[i] = 6;
  for (int i = 0; i < 256; i++) t_.price[i] = 8;
  for (int i = 256; i < kMainSymbols; i++) t_.price[i] = 9;
  t_.price[kRepeatLastMatch] = 7;
  t_.price[kRecentDistance] = 7;
  literalPrice_ = 8 * 16;
  sink_.Reset();
}

// Counts every symbol except the low-distance ones, which depend on the tables chosen; far matches
// are listed in far_ for DecideLows.
void LzBlockWriter::CountBlock(const std::vector<LzItem>& items, uint32_t* freq) {
  const SlotTables& slots = Slots();
  std::memset(freq, 0, sizeof(uint32_t) * kTableSetSize);
  std::vector<uint32_t>& far = far_;
  far.clear();
  for (size_t idx = 0; idx < items.size(); idx++) {
    const LzItem& item = items[idx];
    uint32_t s = item.symbol;
    if (s < 256 || s == kRepeatLastMatch || s == kFilterRecord) {
      freq[s]++;
    } else if (s < kShortMatch) {
      freq[s]++;
      // A recent-distance match also sends its length, less 2, through the repeat-length code.
      freq[kRepeatOffset + slots.lengthSlot[item.length - 2]]++;
    } else if (s == kShortMatch) {
      freq[kShortMatch + ShortSlot(item.distance - 1)]++;
    } else {
      uint32_t lv = item.length - 3 - FarBonus(item.distance);
      freq[kLongMatch + slots.lengthSlot[lv]]++;
      int ds = DistanceSlot(item.distance - 1);
      freq[kDistanceOffset + ds]++;
      if (ds > kLastNearSlot) far.push_back(static_cast<uint32_t>(idx));
    }
  }
  freq[kEndOfBlock]++;
}

void LzBlockWriter::DecideLows(std::vector<LzItem>& items, int32_t startLow, uint32_t* freq,
                               int32_t* endLow) {
  const std::vector<uint32_t>& far = far_;
  // A repeat symbol covers this far match and the next 15, all with the previous low bits; it is
  // used only when all 16 lie in this block, so no run crosses into the next block.
  auto lowOf = [&](uint32_t idx) {
    uint32_t v = items[idx].distance - 1;
    return static_cast<int32_t>((v - kDistanceBase[DistanceSlot(v)]) & 15);
  };
  // prev starts at the low value carried in: 0 under a new table set, the last block's under kept
  // tables.
  int32_t prev = startLow;
  int repeats = 0;
  for (size_t j = 0; j < far.size(); j++) {
    LzItem& item = items[far[j]];
    if (repeats > 0) {
      repeats--;
      item.low = kLowImplicit;
      continue;
    }
    int32_t low = lowOf(far[j]);
    // The run needs the next kLowDistanceRepeatCount far matches in this block at the same low:
    // with prev 7 and sixteen far matches all at low 7, the first gets the repeat symbol and the
    // other fifteen send nothing; with only fifteen left, each sends its own.
    bool run = low == prev && j + kLowDistanceRepeatCount < far.size();
    for (size_t k = 1; run && k <= kLowDistanceRepeatCount; k++) run = lowOf(far[j + k]) == prev;
    if (run) {
      item.low = kLowDistanceRepeat;
      repeats = kLowDistanceRepeatCount;
    } else {
      item.low = static_cast<uint8_t>(low);
      prev = low;
    }
    freq[kLowOffset + item.low]++;
  }
  *endLow = prev;
}

uint64_t LzBlockWriter::WriteBlock(std::vector<LzItem>& items,
                                   const std::vector<std::vector<uint8_t>>& records,
                                   LzSymbolCounts& counts) {
  Tables& t = t_;
  // Old tables can stay only when they exist and the decoder was not told to read new ones at the
  // next block.
  const bool mayReuse = t.valid && !t.sendAtStart;

  // Option 1: a new table set. The symbol counts other than the low-distance ones do not
  // depend on the option; they are counted once.
  uint32_t base[kTableSetSize];
  CountBlock(items, base);
  uint32_t freq[kTableSetSize];
  std::memcpy(freq, base, sizeof(freq));
  int32_t endLow = 0;
  DecideLows(items, 0, freq, &endLow);
  uint8_t lengths[kTableSetSize];
  BuildSetLengths(freq, lengths);
  LzBitWriter plain, diff;
  WriteTableSet(lengths, t.previous, false, plain);
  bool differences = false;
  size_t tableBits = BitCount(plain);
  if (t.valid) {
    WriteTableSet(lengths, t.previous, true, diff);
    if (BitCount(diff) < tableBits) {
      differences = true;
      tableBits = BitCount(diff);
    }
  }
  // The 8 bits cover at most the padding before the table set; with old tables in force,
  // announcing new ones also costs their end-of-block symbol and one flag bit.
  uint64_t newBits = tableBits + SymbolBits(freq, lengths) + 8;
  if (mayReuse) newBits += t.lengths[kEndOfBlock] + 1;

  // Option 2: go on with the tables the decoder has.
  bool reuse = false;
  if (mayReuse) {
    uint32_t keepFreq[kTableSetSize];
    std::memcpy(keepFreq, base, sizeof(keepFreq));
    int32_t keepLow = 0;
    DecideLows(items, t.prevLow, keepFreq, &keepLow);
    bool covered = true;
    // Kept tables must give a code to every symbol this block uses; they win ties against new
    // ones.
    for (int i = 0; i < kTableSetSize && covered; i++) covered = !keepFreq[i] || t.lengths[i];
    if (covered && SymbolBits(keepFreq, t.lengths) <= newBits) {
      reuse = true;
      endLow = keepLow;
      std::memcpy(freq, keepFreq, sizeof(freq));
    } else {
      // The items' low-distance decisions back to those of the new tables.
      std::memcpy(freq, base, sizeof(freq));
      DecideLows(items, 0, freq, &endLow);
    }
  }

  LzBitWriter& w = sink_;
  if (!reuse) {
    if (mayReuse) {
      w.Put(t.codes[kEndOfBlock], t.lengths[kEndOfBlock]);
      w.Put(1, 1);  // new tables follow
    }
    // Table sets start on a byte boundary; previous keeps this set for the next block's difference
    // coding.
    w.Align();
    WriteTableSet(lengths, t.previous, differences, w);
    counts.tableSets++;
    std::memcpy(t.lengths, lengths, sizeof(lengths));
    std::memcpy(t.previous, lengths, sizeof(lengths));
    BuildSetCodes(t.lengths, t.codes);
    t.valid = true;
    t.sendAtStart = false;
  }
  WriteItems(items, records, counts);
  t.prevLow = endLow;

  // Prices for parsing the next block.
  uint64_t litBits = 0, litCount = 0;
  for (int i = 0; i < kTableSetSize; i++) {
    // A symbol with no code is priced at 13 bits. literalPrice_ is the mean literal cost in
    // sixteenths of a bit: 100 literals taking 750 bits give 120; a block with no literals keeps
    // the old value.
    t.price[i] = t.lengths[i] ? t.lengths[i] : 13;
    if (i < 256) {
      litBits += uint64_t(freq[i]) * t.price[i];
      litCount += freq[i];
    }
  }
  if (litCount > 0) literalPrice_ = static_cast<int>(litBits * 16 / litCount);
  return litCount;
}

void LzBlockWriter::WriteItems(const std::vector<LzItem>& items,
                               const std::vector<std::vector<uint8_t>>& records,
                               LzSymbolCounts& counts) {
  const Tables& t = t_;
  const SlotTables& slots = Slots();
  LzBitWriter& w = sink_;
  auto symbol = [&](int i) { w.Put(t.codes[i], t.lengths[i]); };
  for (const LzItem& item : items) {
    uint32_t s = item.symbol;
    if (s == kFilterRecord) {
      symbol(s);
      // A filter record's item carries its record's index in distance; the record's first byte is
      // passed apart from the rest.
      const std::vector<uint8_t>& r = records[item.distance];
      WriteFramedRecord(w, r[0], r.data() + 1, static_cast<uint32_t>(r.size() - 1));
    } else if (s < 256 || s == kRepeatLastMatch) {
      symbol(s);
      if (s < 256) counts.literals++;
      else counts.lastMatches++;
    } else if (s < kShortMatch) {
      symbol(s);
      counts.recentMatches++;
      uint32_t v = item.length - 2;
      int ls = slots.lengthSlot[v];
      symbol(kRepeatOffset + ls);
      w.Put(v - kLengthBase[ls], kLengthBits[ls]);
    } else if (s == kShortMatch) {
      uint32_t v = item.distance - 1;
      int k = ShortSlot(v);
      symbol(kShortMatch + k);
      counts.shortMatches++;
      w.Put(v - kShortDistanceBase[k], kShortDistanceBits[k]);
    } else {
      uint32_t lv = item.length - 3 - FarBonus(item.distance);
      int ls = slots.lengthSlot[lv];
      symbol(kLongMatch + ls);
      counts.longMatches++;
      w.Put(lv - kLengthBase[ls], kLengthBits[ls]);
      uint32_t v = item.distance - 1;
      int ds = DistanceSlot(v);
      symbol(kDistanceOffset + ds);
      uint32_t extra = v - kDistanceBase[ds];
      int bits = kDistanceBits[ds];
      // Near slots send all extra bits directly; far slots send all but the low 4 directly and the
      // low 4 through the low-distance code, or nothing when a repeat covers them. With 7 extra
      // bits and extra 0x5B, 0x5 goes in 3 bits and 0xB by symbol.
      if (ds <= kLastNearSlot) {
        w.Put(extra, bits);
      } else {
        if (bits > 4) w.Put(extra >> 4, bits - 4);
        if (item.low != kLowImplicit) symbol(kLowOffset + item.low);
        if (item.low == kLowDistanceRepeat) counts.lowRepeats++;
      }
    }
  }
}

void LzBlockWriter::EndFile(bool keepTables) {
  sink_.Put(t_.codes[kEndOfBlock], t_.lengths[kEndOfBlock]);
  sink_.Put(keepTables ? 0 : 1, 2);  // 00: the next file keeps the tables, 01: it reads new ones
  sink_.Align();
  // After 01 the next WriteBlock writes its tables without announcing them, since this marker
  // already did.
  t_.sendAtStart = !keepTables;
}

void LzBlockWriter::AskForTables() {
  sink_.Put(t_.codes[kEndOfBlock], t_.lengths[kEndOfBlock]);
  sink_.Put(1, 1);  // new tables (here: the other coder's block header) follow
  // Aligned so the other coder's data starts on a byte boundary.
  sink_.Align();
  t_.sendAtStart = true;
}

// Only whole bytes already in sink_ are handed on; bits pending in the accumulator stay until a
// later Put or Align.
void LzBlockWriter::Drain(std::vector<uint8_t>& out) {
  out.insert(out.end(), sink_.bytes.begin(), sink_.bytes.end());
  sink_.bytes.clear();
}
