// The LZ encoder: match finding and parsing, symbol blocks with their code tables, and the
// markers between blocks and files.
//
// Parsing mirrors the decoder's match state (the four recent distances and the last length)
// so that each match can be sent in its cheapest form. Symbols of a block are kept as items
// until the block is full; then the tables are built from their frequencies and the items are
// written. A block's end-of-block symbol is written only when the next step is known: new
// tables, more symbols with the same tables, or the end of the file.
#include "pack/lz_encoder.h"

#include <algorithm>
#include <cstring>

#include "pack/filter_record.h"
#include "pack/lz_bit_writer.h"
#include "pack/lz_huffman_builder.h"
#include "pack/lz_match_helpers.h"
#include "platform/heap.h"
#include "unpack/lz_tables.h"

using namespace lz;
using namespace lzpack;

namespace {

constexpr uint32_t kBufSize = 3 * kWindowSize;
constexpr uint32_t kBufSpare = 64;
constexpr uint32_t kSlideAt = 2 * kWindowSize;
constexpr uint32_t kHashBits = 17;
// Chain links kept by the levels that follow chains only nearby (a power of two, at least
// their farthest candidate distance).
constexpr uint32_t kNearLinks = 0x20000;
constexpr uint32_t kLookahead = kMaxLength + 16;
// Absorbed history: the positions the binary trees take.
constexpr uint32_t kAbsorbStride = 16;
constexpr int kMaxCodeLength = 15;

// Offsets of the four tables inside a table set of 404 lengths.
constexpr int kDistanceOffset = kMainSymbols;
constexpr int kLowOffset = kDistanceOffset + kDistanceSymbols;
constexpr int kRepeatOffset = kLowOffset + kLowDistanceSymbols;

// Low-distance decision of an item: a low-table symbol 0..16, or none (the decoder reuses the
// previous low bits during a repeat run).
constexpr uint8_t kLowImplicit = 0xFF;

}  // namespace

struct LzEncoder::Item {
  // Built in place by emplace_back: a copy from a temporary would be read back as wider words
  // than it was written in, which stalls on every symbol.
  Item(uint32_t distance, uint16_t length, uint16_t symbol)
      : distance(distance), length(length), symbol(symbol), low(0) {}
  uint32_t distance;
  uint16_t length;
  uint16_t symbol;  // literal byte, 258, 259+k, kShortMatch or kLongMatch
  uint8_t low;      // low-distance decision of far long matches
};

struct LzEncoder::Tables {
  uint8_t lengths[kTableSetSize] = {};   // the set the decoder holds now
  uint16_t codes[kTableSetSize] = {};
  uint8_t previous[kTableSetSize] = {};  // the decoder's base for differences
  bool valid = false;                    // the decoder has tables for the next symbols
  bool sendAtStart = true;               // the file must begin with a table set
  int32_t prevLow = 0;                   // the decoder's previous low distance bits
  uint8_t price[kTableSetSize] = {};     // estimated bits per symbol for parsing
};

struct LzEncoder::BitSink : LzBitWriter {};

// ---- set-up ------------------------------------------------------------------------------------

LzEncoder::LzEncoder(int level) : tables_(new Tables), sink_(new BitSink) {
  level_ = std::min(5, std::max(1, level));
  // Per level: size of the 4-byte hash (bits), chain candidates, match lengths that shorten
  // or end the search, longest match whose positions are hashed, recent distances tried,
  // literals in a row before the search thins out, farthest chain candidate after the first,
  // lazy evaluation.
  static const struct {
    uint32_t hashBits, chain, good, nice, insert, recent, skipAfter, farLimit;
    bool lazy;
  } kLevels[5] = {{15, 1, 8, 24, 8, 1, 32, 0, false},
                  {16, 2, 8, 32, 32, 4, 64, 0x10000, true},
                  {16, 4, 8, 32, kMaxLength, 4, 128, 0x10000, true},
                  {18, 16, 32, 128, kMaxLength, 4, UINT32_MAX, kWindowSize, true},
                  {18, 96, 257, 257, kMaxLength, 4, UINT32_MAX, kWindowSize, true}};
  farLimit_ = kLevels[level_ - 1].farLimit;
  // Two-byte matches save a few bits each but cost the decoder about as much time as a long
  // match; on images and similar data they are a large share of all matches. Only the levels
  // that favour size over everything send them.
  shortMatches_ = level_ >= 4;
  skipAfter_ = kLevels[level_ - 1].skipAfter;
  blockSymbols_ = 0x4000;
  hashBits_ = kLevels[level_ - 1].hashBits;
  recentChecks_ = kLevels[level_ - 1].recent;
  chainDepth_ = kLevels[level_ - 1].chain;
  goodLength_ = kLevels[level_ - 1].good;
  niceLength_ = kLevels[level_ - 1].nice;
  insertLimit_ = kLevels[level_ - 1].insert;
  lazy_ = kLevels[level_ - 1].lazy;
  // The large tables come as zeroed pages, which the system may back with large pages: far
  // fewer page faults while they fill up.
  buf_ = static_cast<uint8_t*>(PageBlockAllocate(kBufSize + kBufSpare));
  head_ = static_cast<ChainLink*>(PageBlockAllocate(sizeof(ChainLink) << hashBits_));
  // Chains are followed past the first candidate only within farLimit_: the links of the
  // positions that far back are all that is needed (a candidate's slot is still its own while
  // it is less than the slot count back).
  if (chainDepth_ > 1 && level_ < 4) {  // levels 4 and 5 search a binary tree instead
    prevMask_ = farLimit_ < kNearLinks ? kNearLinks - 1 : kWindowMask;
    prev_ = static_cast<ChainLink*>(PageBlockAllocate(sizeof(ChainLink) * (prevMask_ + 1)));
  }
  if (shortMatches_) last2_ = static_cast<uint32_t*>(HeapAllocate(sizeof(uint32_t) * 65536));
  head3_ = static_cast<uint32_t*>(HeapAllocate(sizeof(uint32_t) << kHash3Bits));
  if (level_ >= 4) optimal_ = NewOptimal(level_);
  ResetStream();
}

LzEncoder::~LzEncoder() {
  DeleteOptimal(optimal_);
  PageBlockRelease(buf_, kBufSize + kBufSpare);
  PageBlockRelease(head_, sizeof(ChainLink) << hashBits_);
  PageBlockRelease(prev_, sizeof(ChainLink) * (prevMask_ + 1));
  HeapRelease(last2_);
  HeapRelease(head3_);
  delete tables_;
  delete sink_;
}

void LzEncoder::ResetStream() {
  std::memset(head_, 0, sizeof(ChainLink) << hashBits_);
  if (last2_ != nullptr) std::memset(last2_, 0, sizeof(uint32_t) * 65536);
  std::memset(head3_, 0, sizeof(uint32_t) << kHash3Bits);
  pos_ = end_ = inserted_ = streamStart_ = 1;  // position 0 means "none" in the tables
  streamBase_ = -1;
  queued_.clear();
  std::memset(recent_, 0, sizeof(recent_));
  lastLength_ = 0;
  if (optimal_ != nullptr) ResetOptimal();
  misses_ = 0;
  lazyNow_ = lazy_;
  chainNow_ = chainDepth_;
  matchBytes_ = 0;
  items_.clear();
  Tables& t = *tables_;
  t = Tables();
  for (int i = 0; i < kTableSetSize; i++) t.price[i] = 6;
  for (int i = 0; i < 256; i++) t.price[i] = 8;
  for (int i = 256; i < kMainSymbols; i++) t.price[i] = 9;
  t.price[kRepeatLastMatch] = 7;
  t.price[kRecentDistance] = 7;
  literalPrice_ = 8 * 16;
  sink_->reset();
}

void LzEncoder::BeginFile(bool solidContinue) {
  if (!solidContinue) ResetStream();
  sink_->reset();
}

// ---- input and the match finder ----------------------------------------------------------------

void LzEncoder::Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  Feed(data, size, out);
  Drain(out);
}

void LzEncoder::Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  while (size > 0) {
    if (end_ == kBufSize) {
      Parse(end_ - kLookahead);
      Slide();
    }
    uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(size, kBufSize - end_));
    std::memcpy(buf_ + end_, data, chunk);
    end_ += chunk;
    data += chunk;
    size -= chunk;
    if (end_ > kLookahead) Parse(end_ - kLookahead);
    if (pos_ >= kSlideAt) Slide();
    Drain(out);
  }
}

// Drops the oldest window of history so that new input fits; positions shift by the window
// size, which keeps the chain slots (position modulo the window) where they are.
void LzEncoder::Slide() {
  if (pos_ < kSlideAt) return;
  const uint32_t shift = kWindowSize;
  std::memmove(buf_, buf_ + shift, end_ - shift);
  auto rebase = [shift](uint32_t* table, size_t count) {
    for (size_t i = 0; i < count; i++) table[i] = table[i] > shift ? table[i] - shift : 0;
  };
  auto rebaseLinks = [shift](ChainLink* table, size_t count) {
    for (size_t i = 0; i < count; i++)
      table[i].pos = table[i].pos > shift ? table[i].pos - shift : 0;
  };
  rebaseLinks(head_, size_t(1) << hashBits_);
  if (prev_ != nullptr) rebaseLinks(prev_, prevMask_ + 1);
  if (last2_ != nullptr) rebase(last2_, 65536);
  rebase(head3_, size_t(1) << kHash3Bits);
  if (optimal_ != nullptr) SlideOptimal(shift);
  pos_ -= shift;
  streamBase_ += shift;
  end_ -= shift;
  inserted_ -= shift;
  streamStart_ = streamStart_ > shift ? streamStart_ - shift : 1;
}

void LzEncoder::Insert(uint32_t pos) {
  const uint8_t* p = buf_ + pos;
  uint32_t h = Hash4(p, hashBits_);
  if (prev_ != nullptr) prev_[pos & prevMask_] = head_[h];
  head_[h].pos = pos;
  std::memcpy(&head_[h].prefix, p, 4);
  head3_[Hash3(p)] = pos;
  if (shortMatches_) last2_[p[0] | (p[1] << 8)] = pos;
#if defined(__GNUC__)
  // The next position's slots, which the tables' size keeps out of the nearest cache: loaded
  // while this position is searched.
  __builtin_prefetch(&head_[Hash4(p + 1, hashBits_)]);
  __builtin_prefetch(&head3_[Hash3(p + 1)]);
#endif
}

int LzEncoder::Score(const Match& m) const {
  if (m.kind == MatchKind::kNone) return -(1 << 20);
  const Tables& t = *tables_;
  const SlotTables& slots = Slots();
  int cost;  // 1/16 bits
  if (m.kind == MatchKind::kLong) {
    uint32_t lv = m.length - 3 - FarBonus(m.distance);
    int ls = slots.lengthSlot[lv];
    int ds = DistanceSlot(m.distance - 1);
    int extra = kLengthBits[ls] + kDistanceBits[ds];
    if (ds > kLastNearSlot) extra -= 1;  // the low bits are usually cheaper than 4 raw bits
    cost = (t.price[kLongMatch + ls] + t.price[kDistanceOffset + ds] + extra) * 16;
  } else if (m.kind == MatchKind::kRecent) {
    if (m.repIndex < 0) {
      cost = t.price[kRepeatLastMatch] * 16;
    } else {
      int ls = slots.lengthSlot[m.length - 2];
      cost = (t.price[kRecentDistance + m.repIndex] + t.price[kRepeatOffset + ls] +
              kLengthBits[ls]) * 16;
    }
  } else {
    int k = ShortSlot(m.distance - 1);
    cost = (t.price[kShortMatch + k] + kShortDistanceBits[k]) * 16;
  }
  return static_cast<int>(m.length) * literalPrice_ - cost;
}

LzEncoder::Match LzEncoder::FindMatch(uint32_t pos, uint32_t avail, uint32_t chainLimit) {
  Match best;
  int bestScore = 0;
  const uint8_t* cur = buf_ + pos;
  uint32_t history = pos - streamStart_;
  if (avail < 2) return best;

  // Recent distances, and the last match repeated whole.
  uint32_t repLength0 = 0;
  for (int k = 0; k < recentChecks_; k++) {
    uint32_t d = recent_[k];
    if (d == 0 || d > history) continue;
    // Most tries fail at once; a length below 2 counts for nothing below.
    uint16_t a, b;
    std::memcpy(&a, cur, 2);
    std::memcpy(&b, cur - d, 2);
    if (a != b) continue;
    uint32_t len = MatchLength(cur, cur - d, avail);
    if (k == 0) repLength0 = len;
    if (len < 2) continue;
    Match m;
    m.kind = MatchKind::kRecent;
    m.repIndex = k;
    m.length = len;
    m.distance = d;
    int s = Score(m);
    if (s > bestScore) {
      bestScore = s;
      best = m;
    }
  }
  if (lastLength_ >= 2 && repLength0 >= lastLength_) {
    Match m;
    m.kind = MatchKind::kRecent;
    m.repIndex = -1;
    m.length = lastLength_;
    m.distance = recent_[0];
    int s = Score(m);
    if (s > bestScore) {
      bestScore = s;
      best = m;
    }
  }

  // Hash chain of 4-byte prefixes for long matches, then the latest 3-byte prefix, which is
  // only worth a match close by.
  uint32_t bestLength = 3;
  uint32_t bestDistance = 0;
  uint32_t minPos = std::max<uint32_t>(streamStart_, pos > kMaxDistance ? pos - kMaxDistance : 1);
  if (avail >= 4) {
    uint32_t prefix;
    std::memcpy(&prefix, cur, 4);
    ChainLink link = head_[Hash4(cur, hashBits_)];
    // Past the first candidate, the faster levels look only at recent ones, which are still in
    // the cache.
    uint32_t farPos = pos > farLimit_ ? pos - farLimit_ : 0;
    for (uint32_t chain = chainLimit; chain > 0 && link.pos >= minPos; chain--) {
      uint32_t cand = link.pos;
      const uint8_t* c = buf_ + cand;
      // The link carries the candidate's first bytes: hash collisions cost no window access.
      if (link.prefix == prefix && c[bestLength] == cur[bestLength]) {
        uint32_t len = MatchLength(cur + 4, c + 4, avail - 4) + 4;
        if (len > bestLength) {
          bestLength = len;
          bestDistance = pos - cand;
          if (len >= niceLength_ || len == avail) break;
        }
      }
      if (chainLimit == 1 || cand < farPos) break;  // older links are farther still
      link = prev_[cand & prevMask_];
    }
  }
  if (bestDistance == 0 && avail >= 3) {
    uint32_t cand = head3_[Hash3(cur)];
    if (cand >= minPos && pos - cand < kFarDistance1) {
      const uint8_t* c = buf_ + cand;
      if (c[0] == cur[0] && c[1] == cur[1] && c[2] == cur[2]) {
        bestLength = MatchLength(cur, c, avail);
        bestDistance = pos - cand;
      }
    }
  }
  if (bestDistance != 0 && bestLength >= 3 + FarBonus(bestDistance)) {
    Match m;
    m.kind = MatchKind::kLong;
    m.length = bestLength;
    m.distance = bestDistance;
    int s = Score(m);
    if (s > bestScore) {
      bestScore = s;
      best = m;
    }
  }

  // Two bytes close by.
  if (best.kind == MatchKind::kNone && shortMatches_) {
    uint32_t cand = last2_[cur[0] | (cur[1] << 8)];
    if (cand >= streamStart_ && cand != 0 && pos - cand <= 256) {
      Match m;
      m.kind = MatchKind::kShort;
      m.length = 2;
      m.distance = pos - cand;
      if (Score(m) > 0) best = m;
    }
  }
  return best;
}

const uint8_t* LzEncoder::PriceLengths() const { return tables_->price; }

void LzEncoder::Parse(uint32_t limit) {
  if (optimal_ != nullptr) {
    ParseOptimal(limit);
    return;
  }
  Match cur;
  bool haveCur = false;
  while (pos_ < limit) {
    if (!haveCur) cur = FindMatch(pos_, std::min(kMaxLength, end_ - pos_), chainNow_);
    haveCur = false;
    if (inserted_ == pos_ && pos_ + 3 < end_) Insert(inserted_++);
    if (lazyNow_ && cur.kind != MatchKind::kNone && cur.length < niceLength_ && pos_ + 1 < end_) {
      // Lazy evaluation: a better match one byte on wins over this one.
      uint32_t chain = cur.length >= goodLength_ ? chainNow_ / 4 + 1 : chainNow_;
      Match next = FindMatch(pos_ + 1, std::min(kMaxLength, end_ - pos_ - 1), chain);
      if (Score(next) > Score(cur)) {
        EmitLiteral(pos_);
        pos_++;
        // Reused only when searched as fully as a fresh search would be, so that the output does
        // not depend on how the input was split into Encode calls.
        cur = next;
        haveCur = chain == chainNow_;
        continue;
      }
    }
    if (cur.kind == MatchKind::kNone) {
      EmitLiteral(pos_);
      pos_++;
      // Long stretches without matches (packed or noisy data) are searched ever more sparsely;
      // the positions passed over are sent as literals and not hashed.
      if (++misses_ > skipAfter_) {
        uint32_t skip = std::min<uint32_t>({(misses_ - skipAfter_) >> 5, 16, end_ - pos_});
        for (uint32_t i = 0; i < skip; i++) EmitLiteral(pos_++);
        if (inserted_ < pos_) inserted_ = pos_;
      }
      continue;
    }
    misses_ = 0;
    EmitMatch(pos_, cur);
    uint32_t stop = pos_ + cur.length;
    if (cur.length > insertLimit_) inserted_ = std::max(inserted_, stop);
    while (inserted_ < stop && inserted_ + 3 < end_) Insert(inserted_++);
    pos_ = stop;
    if (inserted_ < pos_) inserted_ = pos_;
  }
}

void LzEncoder::AddFilter(const FilterRecord& record) {
  queued_.push_back(QueuedFilter{streamBase_ + end_, record});
}

void LzEncoder::SendFilters(uint32_t pos, uint32_t length) {
  // A record goes out before the first symbol that reaches its block, with the block's offset
  // from that symbol (never more than a match's length).
  while (!queued_.empty() && queued_.front().at < streamBase_ + pos + length) {
    FilterRecord& r = queued_.front().record;
    r.blockOffset = static_cast<uint32_t>(queued_.front().at - (streamBase_ + pos));
    uint8_t first;
    std::vector<uint8_t> bytes = FilterRecordBytes(r, &first);
    bytes.insert(bytes.begin(), first);  // kept with the record for WriteItems
    records_.push_back(std::move(bytes));
    items_.emplace_back(static_cast<uint32_t>(records_.size() - 1), 0, kFilterRecord);
    counts_.filterRecords++;
    queued_.erase(queued_.begin());
  }
}

void LzEncoder::EmitLiteral(uint32_t pos) {
  if (!queued_.empty()) SendFilters(pos, 1);
  items_.emplace_back(0, 0, buf_[pos]);
  if (items_.size() >= blockSymbols_) FlushBlock();
}

void LzEncoder::EmitMatch(uint32_t pos, const Match& m) {
  if (!queued_.empty()) SendFilters(pos, m.length);
  uint16_t symbol;
  matchBytes_ += m.length;
  if (m.kind == MatchKind::kLong || m.kind == MatchKind::kShort) {
    symbol = static_cast<uint16_t>(m.kind == MatchKind::kLong ? kLongMatch : kShortMatch);
    recent_[3] = recent_[2];
    recent_[2] = recent_[1];
    recent_[1] = recent_[0];
    recent_[0] = m.distance;
    lastLength_ = m.length;
  } else if (m.repIndex < 0) {
    symbol = kRepeatLastMatch;
  } else {
    symbol = static_cast<uint16_t>(kRecentDistance + m.repIndex);
    for (int i = m.repIndex; i > 0; i--) recent_[i] = recent_[i - 1];
    recent_[0] = m.distance;
    lastLength_ = m.length;
  }
  items_.emplace_back(m.distance, static_cast<uint16_t>(m.length), symbol);
  if (items_.size() >= blockSymbols_) FlushBlock();
}

// ---- blocks and tables -------------------------------------------------------------------------

namespace {

// Writes a table set after the caller aligned the output: the block header bits (an LZ block;
// whether lengths are differences to the previous set) and the 404 lengths, run-length coded
// with the 20-symbol length code.
void WriteTableSet(const uint8_t* t, const uint8_t* previous, bool differences, LzBitWriter& w) {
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
    if (zero || (i > 0 && t[i] == t[i - 1])) {
      uint8_t value = zero ? 0 : t[i - 1];
      int run = 0;
      while (i + run < kTableSetSize && t[i + run] == value) run++;
      if (run >= 3) {
        while (run >= 3) {
          int c = std::min(run, 138);
          if (c >= 11) add(zero ? 19 : 17, c - 11);
          else add(zero ? 18 : 16, c - 3);
          i += c;
          run -= c;
        }
        continue;
      }
    }
    add((t[i] - (differences ? previous[i] : 0)) & 0x0F, 0);
    i++;
  }
  uint8_t lengths[kLengthCodeSymbols];
  uint16_t codes[kLengthCodeSymbols];
  BuildCodeLengths(freq, kLengthCodeSymbols, kMaxCodeLength, lengths);
  BuildCanonicalCodes(lengths, kLengthCodeSymbols, codes);

  w.put(0, 1);
  w.put(differences ? 1 : 0, 1);
  for (int i = 0; i < kLengthCodeSymbols;) {
    if (lengths[i] == 0) {
      int run = 0;
      while (i + run < kLengthCodeSymbols && lengths[i + run] == 0) run++;
      if (run >= 3) {
        int c = std::min(run, 17);
        w.put(15, 4);
        w.put(c - 2, 4);
        i += c;
        continue;
      }
    }
    w.put(lengths[i], 4);
    if (lengths[i] == 15) w.put(0, 4);
    i++;
  }
  for (int k = 0; k < opCount; k++) {
    int s = ops[k].symbol;
    w.put(codes[s], lengths[s]);
    if (s == 16 || s == 18) w.put(ops[k].extra, 3);
    if (s == 17 || s == 19) w.put(ops[k].extra, 7);
  }
}

size_t BitCount(const LzBitWriter& w) { return w.bytes.size() * 8 + w.pendingBits(); }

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

uint64_t SymbolBits(const uint32_t* freq, const uint8_t* lengths) {
  uint64_t bits = 0;
  for (int i = 0; i < kTableSetSize; i++) bits += uint64_t(freq[i]) * lengths[i];
  return bits;
}

}  // namespace

void LzEncoder::CountBlock(uint32_t* freq) {
  const SlotTables& slots = Slots();
  std::memset(freq, 0, sizeof(uint32_t) * kTableSetSize);
  std::vector<uint32_t>& far = far_;
  far.clear();
  for (size_t idx = 0; idx < items_.size(); idx++) {
    Item& item = items_[idx];
    uint32_t s = item.symbol;
    if (s < 256 || s == kRepeatLastMatch || s == kFilterRecord) {
      freq[s]++;
    } else if (s < kShortMatch) {
      freq[s]++;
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

void LzEncoder::DecideLows(int32_t startLow, uint32_t* freq, int32_t* endLow) {
  const std::vector<uint32_t>& far = far_;
  // A repeat symbol covers this far match and the next 15, all with the previous low bits; it is
  // used only when all 16 lie in this block, so no run crosses into the next block.
  auto lowOf = [&](uint32_t idx) {
    uint32_t v = items_[idx].distance - 1;
    return static_cast<int32_t>((v - kDistanceBase[DistanceSlot(v)]) & 15);
  };
  int32_t prev = startLow;
  int repeats = 0;
  for (size_t j = 0; j < far.size(); j++) {
    Item& item = items_[far[j]];
    if (repeats > 0) {
      repeats--;
      item.low = kLowImplicit;
      continue;
    }
    int32_t low = lowOf(far[j]);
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

void LzEncoder::FlushBlock() {
  Tables& t = *tables_;
  const bool mayReuse = t.valid && !t.sendAtStart;

  // Option 1: a new table set. The symbol counts other than the low-distance ones do not
  // depend on the option; they are counted once.
  uint32_t base[kTableSetSize];
  CountBlock(base);
  uint32_t freq[kTableSetSize];
  std::memcpy(freq, base, sizeof(freq));
  int32_t endLow = 0;
  DecideLows(0, freq, &endLow);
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
  uint64_t newBits = tableBits + SymbolBits(freq, lengths) + 8;
  if (mayReuse) newBits += t.lengths[kEndOfBlock] + 1;

  // Option 2: go on with the tables the decoder has.
  bool reuse = false;
  if (mayReuse) {
    uint32_t keepFreq[kTableSetSize];
    std::memcpy(keepFreq, base, sizeof(keepFreq));
    int32_t keepLow = 0;
    DecideLows(t.prevLow, keepFreq, &keepLow);
    bool covered = true;
    for (int i = 0; i < kTableSetSize && covered; i++) covered = !keepFreq[i] || t.lengths[i];
    if (covered && SymbolBits(keepFreq, t.lengths) <= newBits) {
      reuse = true;
      endLow = keepLow;
      std::memcpy(freq, keepFreq, sizeof(freq));
    } else {
      // The items' low-distance decisions back to those of the new tables.
      std::memcpy(freq, base, sizeof(freq));
      DecideLows(0, freq, &endLow);
    }
  }

  LzBitWriter& w = *sink_;
  if (!reuse) {
    if (mayReuse) {
      w.put(t.codes[kEndOfBlock], t.lengths[kEndOfBlock]);
      w.put(1, 1);  // new tables follow
    }
    w.align();
    WriteTableSet(lengths, t.previous, differences, w);
    counts_.tableSets++;
    std::memcpy(t.lengths, lengths, sizeof(lengths));
    std::memcpy(t.previous, lengths, sizeof(lengths));
    BuildSetCodes(t.lengths, t.codes);
    t.valid = true;
    t.sendAtStart = false;
  }
  WriteItems();
  t.prevLow = endLow;

  // Prices for parsing the next block.
  uint64_t litBits = 0, litCount = 0;
  for (int i = 0; i < kTableSetSize; i++) {
    t.price[i] = t.lengths[i] ? t.lengths[i] : 13;
    if (i < 256) {
      litBits += uint64_t(freq[i]) * t.price[i];
      litCount += freq[i];
    }
  }
  if (litCount > 0) literalPrice_ = static_cast<int>(litBits * 16 / litCount);
  // Where more than a quarter of the bytes went out as literals (noisy data with short
  // matches), a better match one byte on is rare and seldom pays for its search: the next block
  // is parsed without lazy evaluation. Below the levels that favour size, it also tries only
  // the newest chain candidate: older ones seldom beat it by enough to pay for reaching them
  // (each is a cache miss).
  bool literalHeavy = litCount * 3 > matchBytes_;
  lazyNow_ = lazy_ && !literalHeavy;
  chainNow_ = literalHeavy && level_ <= 3 ? 1 : chainDepth_;
  matchBytes_ = 0;
  items_.clear();
  records_.clear();
  blockSerial_++;
}

void LzEncoder::WriteItems() {
  const Tables& t = *tables_;
  const SlotTables& slots = Slots();
  LzBitWriter& w = *sink_;
  auto symbol = [&](int i) { w.put(t.codes[i], t.lengths[i]); };
  for (const Item& item : items_) {
    uint32_t s = item.symbol;
    if (s == kFilterRecord) {
      symbol(s);
      const std::vector<uint8_t>& r = records_[item.distance];
      WriteFramedRecord(w, r[0], r.data() + 1, static_cast<uint32_t>(r.size() - 1));
    } else if (s < 256 || s == kRepeatLastMatch) {
      symbol(s);
      if (s < 256) counts_.literals++;
      else counts_.lastMatches++;
    } else if (s < kShortMatch) {
      symbol(s);
      counts_.recentMatches++;
      uint32_t v = item.length - 2;
      int ls = slots.lengthSlot[v];
      symbol(kRepeatOffset + ls);
      w.put(v - kLengthBase[ls], kLengthBits[ls]);
    } else if (s == kShortMatch) {
      uint32_t v = item.distance - 1;
      int k = ShortSlot(v);
      symbol(kShortMatch + k);
      counts_.shortMatches++;
      w.put(v - kShortDistanceBase[k], kShortDistanceBits[k]);
    } else {
      uint32_t lv = item.length - 3 - FarBonus(item.distance);
      int ls = slots.lengthSlot[lv];
      symbol(kLongMatch + ls);
      counts_.longMatches++;
      w.put(lv - kLengthBase[ls], kLengthBits[ls]);
      uint32_t v = item.distance - 1;
      int ds = DistanceSlot(v);
      symbol(kDistanceOffset + ds);
      uint32_t extra = v - kDistanceBase[ds];
      int bits = kDistanceBits[ds];
      if (ds <= kLastNearSlot) {
        w.put(extra, bits);
      } else {
        if (bits > 4) w.put(extra >> 4, bits - 4);
        if (item.low != kLowImplicit) symbol(kLowOffset + item.low);
        if (item.low == kLowDistanceRepeat) counts_.lowRepeats++;
      }
    }
  }
}

void LzEncoder::FinishBlocks() {
  Parse(end_);
  if (!queued_.empty()) SendFilters(end_, 1);
  FlushBlock();
}

void LzEncoder::EndFile(std::vector<uint8_t>& out, FileEnd end) {
  FinishBlocks();
  Tables& t = *tables_;
  bool keep = end != FileEnd::NewTables;
  sink_->put(t.codes[kEndOfBlock], t.lengths[kEndOfBlock]);
  sink_->put(keep ? 0 : 1, 2);  // 00: the next file keeps the tables, 01: it reads new ones
  sink_->align();
  t.sendAtStart = !keep;
  Drain(out);
}

void LzEncoder::AskForTables(std::vector<uint8_t>& out) {
  Tables& t = *tables_;
  sink_->put(t.codes[kEndOfBlock], t.lengths[kEndOfBlock]);
  sink_->put(1, 1);  // new tables (here: the other coder's block header) follow
  sink_->align();
  t.sendAtStart = true;
  Drain(out);
}

void LzEncoder::HandOver(std::vector<uint8_t>& out) {
  if (tables_->sendAtStart) return;
  sink_->reset();
  AskForTables(out);
}

void LzEncoder::EndSegment(std::vector<uint8_t>& out) {
  FinishBlocks();
  AskForTables(out);
}

void LzEncoder::Absorb(const uint8_t* data, size_t size) {
  while (size > 0) {
    if (pos_ >= kSlideAt) Slide();
    uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(size, kBufSize - end_));
    std::memcpy(buf_ + end_, data, chunk);
    end_ += chunk;
    data += chunk;
    size -= chunk;
    // The positions go into the match finder; none is parsed. A tree insertion costs about as
    // much as the other coder's work on the byte, so the trees take every kAbsorbStride-th
    // position only: a long repeat is still found, at most that many bytes into it.
    if (optimal_ != nullptr) {
      for (uint32_t p = inserted_; p + 3 < end_; p += kAbsorbStride) SkipOptimal(p);
    } else {
      while (inserted_ + 3 < end_) Insert(inserted_++);
    }
    pos_ = inserted_ = end_;
  }
}

void LzEncoder::Drain(std::vector<uint8_t>& out) {
  out.insert(out.end(), sink_->bytes.begin(), sink_->bytes.end());
  sink_->bytes.clear();
}
