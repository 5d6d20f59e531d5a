// The price-based parser of the levels that favour size. A stretch of up to 4096 positions is
// parsed as a shortest-path problem: every position is a node, every literal and every match
// candidate an edge priced in bits by the code lengths the current block is heading for. The
// cheapest path is then sent as symbols.
//
// The decoder's match state (four recent distances, the last length) depends on the path, so
// each node carries the state of the cheapest path that reaches it; the recent-distance and
// last-match candidates of a node come from that state. Adding the chosen path to the sequence
// store updates the store's copy of the state in the same way, and every step is checked
// against it before it is added.
//
// Prices: the code lengths of the last block give the starting guess; the symbols sent in the
// current block so far move the estimate towards this block's own statistics.
#include "pack/lz_optimal_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pack/lz_match_helpers.h"
#include "unpack/lz_tables.h"

using namespace lz;
using namespace lzpack;

namespace {

constexpr uint32_t kStretch = 4096;  // positions priced together
constexpr uint32_t kUnreached = UINT32_MAX;
constexpr int kBit = 16;  // prices are in 1/16 bits
// Weight, in symbols, of the last block's code against the current block's counts.
constexpr double kPriorWeight = 1024;
constexpr int kUnusedBits = 11;
constexpr uint32_t kRepriceAfter = 512;  // symbols counted before the prices are renewed

enum Step : uint8_t { kStepLiteral, kStepLong, kStepShort, kStepRecent, kStepLast };

}  // namespace

LzOptimalParser::LzOptimalParser(LzWindow& window, LzBinaryTreeFinder& finder,
                                 LzSequenceStore& store, const LzBlockWriter& prices, int level)
    : window_(window), finder_(finder), store_(store), prices_(prices) {
  // Level 4 walks the trees half as deep and searches neither inside matches of 32 bytes or
  // more nor inside those taken at once (nor adds them to the tree): about a third of the time
  // of level 5 goes, for 1 to 3 % in size on text.
  skipLength_ = level >= 5 ? 0 : 32;
  fillTails_ = level >= 5;
  nodes_.resize(kStretch + 1);
  path_.reserve(kStretch);
}

void LzOptimalParser::Reset() {
  block_ = UINT32_MAX;
  pricedBlock_ = UINT32_MAX;
  searchFrom_ = 0;
}

void LzOptimalParser::Slide(uint32_t shift) {
  searchFrom_ = searchFrom_ > shift ? searchFrom_ - shift : 0;
}

void LzOptimalParser::FollowBlock() {
  if (block_ != store_.BlockSerial()) {
    std::memset(freq_, 0, sizeof(freq_));
    block_ = store_.BlockSerial();
  }
}

void LzOptimalParser::UpdatePrices() {
  FollowBlock();
  // Stretches end early at every long match: working the prices out again for each costs
  // more than it gains until a fair number of new symbols has been counted.
  if (pricedBlock_ == store_.BlockSerial() && sincePriced_ < kRepriceAfter) return;
  pricedBlock_ = store_.BlockSerial();
  sincePriced_ = 0;
  // Symbols the last block did not use are guessed at kUnusedBits rather than shut out: a
  // price that keeps them unused would never let the statistics find out that they pay.
  const uint8_t* lengths = prices_.PriceLengths();
  int prior[kTableSetSize];
  for (int i = 0; i < kTableSetSize; i++) prior[i] = std::min<int>(lengths[i], kUnusedBits);
  auto table = [&](int offset, int count) {
    double total = 0, priorSum = 0;
    for (int i = offset; i < offset + count; i++) {
      total += freq_[i];
      priorSum += std::ldexp(1.0, -prior[i]);
    }
    const double scale = kPriorWeight / priorSum;
    const double all = total + kPriorWeight;
    for (int i = offset; i < offset + count; i++) {
      double p = (freq_[i] + scale * std::ldexp(1.0, -prior[i])) / all;
      int bits = static_cast<int>(-std::log2(p) * kBit + 0.5);
      price_[i] = std::min(15 * kBit, std::max(kBit, bits));
    }
  };
  table(0, kMainSymbols);
  table(kDistanceOffset, kDistanceSymbols);
  table(kLowOffset, kLowDistanceSymbols);
  table(kRepeatOffset, kRepeatLengthSymbols);
  const SlotTables& slots = Slots();
  for (int v = 0; v < 256; v++) {
    int ls = slots.lengthSlot[v];
    repeatLengthPrice_[v] = price_[kRepeatOffset + ls] + kLengthBits[ls] * kBit;
    longLengthPrice_[v] = price_[kLongMatch + ls] + kLengthBits[ls] * kBit;
  }
}

// Adds one step of the chosen path after checking it against the decoder's state as the
// sequence store mirrors it; counts its symbols for the prices of the rest of the block.
void LzOptimalParser::EmitCounted(uint32_t pos, const LzMatch& step) {
  FollowBlock();
  const uint32_t* recent = store_.Recent();
  LzMatch m = step;
  bool valid = true;
  if (m.kind == LzMatchKind::kRecent) {
    valid = m.repIndex >= 0 ? recent[m.repIndex] == m.distance && m.length >= 2
                            : store_.LastLength() == m.length && recent[0] == m.distance;
    // A state the path assumed wrongly: the same bytes as a plain match where one fits.
    if (!valid && m.length >= 3 + FarBonus(m.distance)) {
      m.kind = LzMatchKind::kLong;
      valid = true;
    }
  } else if (m.kind == LzMatchKind::kLong) {
    valid = m.length >= 3 + FarBonus(m.distance);
  } else if (m.kind == LzMatchKind::kShort) {
    valid = m.length == 2 && m.distance >= 1 && m.distance <= 256;
  }
  if (!valid || (m.kind != step.kind)) store_.Counts().pathRepairs++;
  sincePriced_++;
  if (m.kind == LzMatchKind::kNone || !valid) {
    uint32_t count = m.kind == LzMatchKind::kNone ? 1 : m.length;
    for (uint32_t i = 0; i < count; i++) {
      freq_[window_.buf[pos + i]]++;
      store_.AddLiteral(pos + i);
    }
    return;
  }
  const SlotTables& slots = Slots();
  if (m.kind == LzMatchKind::kRecent) {
    if (m.repIndex < 0) {
      freq_[kRepeatLastMatch]++;
    } else {
      freq_[kRecentDistance + m.repIndex]++;
      freq_[kRepeatOffset + slots.lengthSlot[m.length - 2]]++;
    }
  } else if (m.kind == LzMatchKind::kShort) {
    freq_[kShortMatch + ShortSlot(m.distance - 1)]++;
  } else {
    freq_[kLongMatch + slots.lengthSlot[m.length - 3 - FarBonus(m.distance)]]++;
    uint32_t v = m.distance - 1;
    int ds = DistanceSlot(v);
    freq_[kDistanceOffset + ds]++;
    if (ds > kLastNearSlot) freq_[kLowOffset + ((v - kDistanceBase[ds]) & 15)]++;
  }
  store_.AddMatch(pos, m);
}

void LzOptimalParser::Parse(uint32_t limit) {
  LzWindow& w = window_;
  const uint32_t niceLength = finder_.NiceLength();
  // Stretches start and end where they would if all input came at once: before the file's
  // end, only whole stretches are parsed, with a longest match's room behind them, so the
  // output does not depend on how the input was split into Encode calls.
  const bool last = limit == w.end;
  while (w.pos < limit && (last || w.pos + kStretch + kMaxLength <= limit)) {
    UpdatePrices();
    const int* price = price_;
    const uint32_t start = w.pos;
    uint32_t stop = std::min(limit, start + kStretch);
    Node* nodes = nodes_.data();
    // Nodes are marked unreached only as far as steps may reach: a stretch cut short by a long
    // match at its start costs no more than the match.
    uint32_t ready = 0;
    nodes[0].cost = 0;
    std::memcpy(nodes[0].recent, store_.Recent(), sizeof(nodes[0].recent));
    nodes[0].lastLength = store_.LastLength();

    LzMatch tail;  // a candidate long enough to be taken at once; it ends the stretch
    for (uint32_t i = start; i < stop; i++) {
      Node& n = nodes[i - start];
      if (i > start) {  // the match state after the step that reaches this node
        const Node& p = nodes[n.from - start];
        if (n.step == kStepLong || n.step == kStepShort) {
          n.recent[0] = n.distance;
          n.recent[1] = p.recent[0];
          n.recent[2] = p.recent[1];
          n.recent[3] = p.recent[2];
          n.lastLength = n.length;
        } else if (n.step == kStepRecent) {
          std::memcpy(n.recent, p.recent, sizeof(n.recent));
          for (int k = n.repIndex; k > 0; k--) n.recent[k] = n.recent[k - 1];
          n.recent[0] = n.distance;
          n.lastLength = n.length;
        } else {
          std::memcpy(n.recent, p.recent, sizeof(n.recent));
          n.lastLength = p.lastLength;
        }
      }
      const uint32_t avail = std::min(kMaxLength, w.end - i);
      const uint32_t room = std::min(avail, stop - i);  // steps end inside the stretch
      const uint8_t* cur = w.buf + i;
      const uint32_t history = i - w.streamStart;

      uint32_t repLength[4] = {};
      int longestRep = 0;
      if (avail >= 2) {
        for (int k = 0; k < 4; k++) {
          uint32_t d = n.recent[k];
          if (d == 0 || d > history || cur[0] != cur[-int64_t(d)] || cur[1] != cur[1 - int64_t(d)])
            continue;
          repLength[k] = MatchLength(cur, cur - d, avail);
          if (repLength[k] > repLength[longestRep]) longestRep = k;
        }
      }
      // Two bytes close by: the latest position with the same two, read before this position
      // takes its place.
      uint32_t shortFrom = avail >= 2 ? finder_.LatestPair(i) : 0;
      if (shortFrom < w.streamStart || shortFrom >= i || i - shortFrom > 256) shortFrom = 0;
      uint32_t longest = 0;
      found_.count = 0;
      if (w.inserted == i && i + 3 < w.end) {
        if (i < searchFrom_) {
          finder_.NoteShortPrefixes(i);
        } else {
          longest = finder_.Collect(i, avail, found_);
          if (skipLength_ != 0 && longest >= skipLength_) searchFrom_ = i + longest - 1;
        }
        w.inserted = i + 1;
      }

      if (longest >= niceLength || repLength[longestRep] >= niceLength) {
        if (repLength[longestRep] >= longest) {
          tail.kind = LzMatchKind::kRecent;
          tail.repIndex = longestRep;
          tail.length = repLength[longestRep];
          tail.distance = n.recent[longestRep];
        } else {
          // The tree compares no further than the nice length.
          tail.kind = LzMatchKind::kLong;
          tail.distance = found_.list[found_.count - 1].distance;
          tail.length = longest + MatchLength(cur + longest, cur + longest - tail.distance,
                                              avail - longest);
        }
        stop = i;
        break;
      }

      for (const uint32_t reach = i - start + room; ready < reach;) nodes[++ready].cost = kUnreached;
      auto relax = [&](uint32_t length, uint32_t cost, uint8_t step, uint32_t distance,
                       int repIndex) {
        Node& t = nodes[i - start + length];
        if (cost >= t.cost) return;
        t.cost = cost;
        t.from = i;
        t.distance = distance;
        t.length = static_cast<uint16_t>(length);
        t.step = step;
        t.repIndex = static_cast<uint8_t>(repIndex);
      };
      relax(1, n.cost + price[cur[0]], kStepLiteral, 0, 0);

      for (int k = 0; k < 4; k++) {
        uint32_t top = std::min(repLength[k], room);
        if (top < 2) continue;
        uint32_t base = n.cost + price[kRecentDistance + k];
        for (uint32_t l = 2; l <= top; l++)
          relax(l, base + repeatLengthPrice_[l - 2], kStepRecent, n.recent[k], k);
      }
      if (n.lastLength >= 2 && repLength[0] >= n.lastLength && n.lastLength <= room)
        relax(n.lastLength, n.cost + price[kRepeatLastMatch], kStepLast, n.recent[0], 0);

      if (shortFrom != 0 && room >= 2) {
        int k = ShortSlot(i - shortFrom - 1);
        relax(2, n.cost + price[kShortMatch + k] + kShortDistanceBits[k] * kBit, kStepShort,
              i - shortFrom, 0);
      }

      uint32_t from = 3;
      for (uint32_t c = 0; c < found_.count; c++) {
        const LzBinaryTreeFinder::Candidate& cand = found_.list[c];
        const uint32_t minLength = 3 + FarBonus(cand.distance);
        const uint32_t v = cand.distance - 1;
        const int ds = DistanceSlot(v);
        uint32_t base = n.cost + price[kDistanceOffset + ds];
        if (ds > kLastNearSlot)
          base += (kDistanceBits[ds] - 4) * kBit + price[kLowOffset + ((v - kDistanceBase[ds]) & 15)];
        else
          base += kDistanceBits[ds] * kBit;
        const uint32_t top = std::min(cand.length, room);
        for (uint32_t l = std::max(from, minLength); l <= top; l++)
          relax(l, base + longLengthPrice_[l - minLength], kStepLong, cand.distance, 0);
        from = std::max(from, cand.length + 1);
      }
    }

    // The cheapest path to the stretch's end, sent from its start.
    path_.clear();
    for (uint32_t j = stop; j > start; j = nodes[j - start].from) path_.push_back(j);
    for (size_t k = path_.size(); k-- > 0;) {
      const Node& n = nodes[path_[k] - start];
      LzMatch m;
      m.length = n.length;
      m.distance = n.distance;
      switch (n.step) {
        case kStepLiteral: m.kind = LzMatchKind::kNone; break;
        case kStepLong: m.kind = LzMatchKind::kLong; break;
        case kStepShort: m.kind = LzMatchKind::kShort; break;
        case kStepRecent: m.kind = LzMatchKind::kRecent; m.repIndex = n.repIndex; break;
        default: m.kind = LzMatchKind::kRecent; m.repIndex = -1; break;
      }
      EmitCounted(n.from, m);
    }
    w.pos = stop;
    if (tail.kind != LzMatchKind::kNone) {
      EmitCounted(stop, tail);
      uint32_t next = stop + tail.length;
      if (IsRun(tail.length, tail.distance)) w.inserted = std::max(w.inserted, next - kRunTail);
      if (fillTails_) {
        // The repeat often goes on past the match (a run, a copied block): counting how far,
        // up to what the trees compare, lets every position inside it in at a fixed cost.
        const uint32_t more = std::min(niceLength, w.end - next);
        const uint32_t repeatEnd =
            next + MatchLength(w.buf + next, w.buf + next - tail.distance, more);
        for (; w.inserted < next && w.inserted + 3 < w.end; w.inserted++) {
          if (w.inserted > stop)
            finder_.InsertRepeat(w.inserted, tail.distance, repeatEnd - w.inserted);
          else
            finder_.Insert(w.inserted);
        }
      }
      w.pos = next;
    }
    if (w.inserted < w.pos) w.inserted = w.pos;
  }
}
