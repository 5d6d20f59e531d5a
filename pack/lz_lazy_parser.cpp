// Greedy and lazy parsing over hash chains.
#include "pack/lz_lazy_parser.h"

#include <algorithm>
#include <cstring>

#include "pack/lz_match_helpers.h"

using namespace lz;
using namespace lzpack;

LzLazyParser::LzLazyParser(LzWindow& window, LzHashChainFinder& finder, LzSequenceStore& store,
                           const LzBlockWriter& prices, int level)
    : window_(window), finder_(finder), store_(store), prices_(prices) {
  // Per level: chain candidates, a match length that shortens the look-ahead search, longest
  // match whose positions are hashed, recent distances tried, literals in a row before the
  // search thins out, lazy evaluation.
  static const struct {
    uint32_t chain, good, insert, recent, skipAfter;
    bool lazy;
  } kLevels[3] = {{1, 8, 8, 1, 32, false},
                  {2, 8, 32, 4, 64, true},
                  {4, 8, kMaxLength, 4, 128, true}};
  const auto& s = kLevels[std::min(3, std::max(1, level)) - 1];
  chainDepth_ = s.chain;
  goodLength_ = s.good;
  insertLimit_ = s.insert;
  recentChecks_ = static_cast<int>(s.recent);
  skipAfter_ = s.skipAfter;
  lazy_ = s.lazy;
}

void LzLazyParser::Reset() { misses_ = 0; }

int LzLazyParser::Score(const LzMatch& m) const {
  if (m.kind == LzMatchKind::kNone) return -(1 << 20);
  const uint8_t* price = prices_.PriceLengths();
  const SlotTables& slots = Slots();
  int cost;  // 1/16 bits
  if (m.kind == LzMatchKind::kLong) {
    uint32_t lv = m.length - 3 - FarBonus(m.distance);
    int ls = slots.lengthSlot[lv];
    int ds = DistanceSlot(m.distance - 1);
    int extra = kLengthBits[ls] + kDistanceBits[ds];
    if (ds > kLastNearSlot) extra -= 1;  // the low bits are usually cheaper than 4 raw bits
    cost = (price[kLongMatch + ls] + price[kDistanceOffset + ds] + extra) * 16;
  } else if (m.kind == LzMatchKind::kRecent) {
    if (m.repIndex < 0) {
      cost = price[kRepeatLastMatch] * 16;
    } else {
      int ls = slots.lengthSlot[m.length - 2];
      cost = (price[kRecentDistance + m.repIndex] + price[kRepeatOffset + ls] +
              kLengthBits[ls]) * 16;
    }
  } else {
    int k = ShortSlot(m.distance - 1);
    cost = (price[kShortMatch + k] + kShortDistanceBits[k]) * 16;
  }
  return static_cast<int>(m.length) * prices_.LiteralPrice() - cost;
}

LzMatch LzLazyParser::FindMatch(uint32_t pos, uint32_t avail, uint32_t chainLimit) const {
  LzMatch best;
  int bestScore = 0;
  const uint8_t* cur = window_.buf + pos;
  uint32_t history = pos - window_.streamStart;
  if (avail < 2) return best;

  // Recent distances, and the last match repeated whole.
  const uint32_t* recent = store_.Recent();
  const uint32_t lastLength = store_.LastLength();
  uint32_t repLength0 = 0;
  for (int k = 0; k < recentChecks_; k++) {
    uint32_t d = recent[k];
    if (d == 0 || d > history) continue;
    // Most tries fail at once; a length below 2 counts for nothing below.
    uint16_t a, b;
    std::memcpy(&a, cur, 2);
    std::memcpy(&b, cur - d, 2);
    if (a != b) continue;
    uint32_t len = MatchLength(cur, cur - d, avail);
    if (k == 0) repLength0 = len;
    if (len < 2) continue;
    LzMatch m;
    m.kind = LzMatchKind::kRecent;
    m.repIndex = k;
    m.length = len;
    m.distance = d;
    int s = Score(m);
    if (s > bestScore) {
      bestScore = s;
      best = m;
    }
  }
  if (lastLength >= 2 && repLength0 >= lastLength) {
    LzMatch m;
    m.kind = LzMatchKind::kRecent;
    m.repIndex = -1;
    m.length = lastLength;
    m.distance = recent[0];
    int s = Score(m);
    if (s > bestScore) {
      bestScore = s;
      best = m;
    }
  }

  const LzHashChainFinder::Found found = finder_.Find(pos, avail, chainLimit);
  if (found.distance != 0 && found.length >= 3 + FarBonus(found.distance)) {
    LzMatch m;
    m.kind = LzMatchKind::kLong;
    m.length = found.length;
    m.distance = found.distance;
    if (Score(m) > bestScore) best = m;
  }
  return best;
}

void LzLazyParser::Parse(uint32_t limit) {
  LzWindow& w = window_;
  LzMatch cur;
  bool haveCur = false;
  while (w.pos < limit) {
    if (!haveCur) cur = FindMatch(w.pos, std::min(kMaxLength, w.end - w.pos), ChainNow());
    haveCur = false;
    if (w.inserted == w.pos && w.pos + 3 < w.end) finder_.Insert(w.inserted++);
    if (LazyNow() && cur.kind != LzMatchKind::kNone && cur.length < finder_.NiceLength() &&
        w.pos + 1 < w.end) {
      // Lazy evaluation: a better match one byte on wins over this one.
      uint32_t chain = cur.length >= goodLength_ ? ChainNow() / 4 + 1 : ChainNow();
      LzMatch next = FindMatch(w.pos + 1, std::min(kMaxLength, w.end - w.pos - 1), chain);
      if (Score(next) > Score(cur)) {
        store_.AddLiteral(w.pos);
        w.pos++;
        // Reused only when searched as fully as a fresh search would be, so that the output does
        // not depend on how the input was split into Encode calls.
        cur = next;
        haveCur = chain == ChainNow();
        continue;
      }
    }
    if (cur.kind == LzMatchKind::kNone) {
      store_.AddLiteral(w.pos);
      w.pos++;
      // Long stretches without matches (packed or noisy data) are searched ever more sparsely;
      // the positions passed over are sent as literals and not hashed.
      if (++misses_ > skipAfter_) {
        uint32_t skip = std::min<uint32_t>({(misses_ - skipAfter_) >> 5, 16, w.end - w.pos});
        for (uint32_t i = 0; i < skip; i++) store_.AddLiteral(w.pos++);
        if (w.inserted < w.pos) w.inserted = w.pos;
      }
      continue;
    }
    misses_ = 0;
    store_.AddMatch(w.pos, cur);
    uint32_t stop = w.pos + cur.length;
    if (cur.length > insertLimit_) w.inserted = std::max(w.inserted, stop);
    if (IsRun(cur.length, cur.distance)) w.inserted = std::max(w.inserted, stop - kRunTail);
    while (w.inserted < stop && w.inserted + 3 < w.end) finder_.Insert(w.inserted++);
    w.pos = stop;
    if (w.inserted < w.pos) w.inserted = w.pos;
  }
}
