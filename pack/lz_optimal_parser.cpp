// The price-based parser of the levels that favour size. A stretch of up to 4096 positions is
// parsed as a shortest-path problem: every position is a node, every literal and every match
// candidate an edge priced in bits by the code lengths the current block is heading for. The
// cheapest path is then sent as symbols.
//
// The decoder's match state (four recent distances, the last length) depends on the path, so
// each node carries the state of the cheapest path that reaches it; the recent-distance and
// last-match candidates of a node come from that state. Sending the chosen path through
// EmitMatch updates the encoder's own copy of the state in the same way, and every step is
// checked against it before it is sent.
//
// Prices: the code lengths of the last block give the starting guess; the symbols sent in the
// current block so far move the estimate towards this block's own statistics.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pack/lz_encoder.h"
#include "pack/lz_match_helpers.h"
#include "platform/heap.h"
#include "unpack/lz_tables.h"

using namespace lz;
using namespace lzpack;

namespace {

constexpr int kDistanceOffset = kMainSymbols;
constexpr int kLowOffset = kDistanceOffset + kDistanceSymbols;
constexpr int kRepeatOffset = kLowOffset + kLowDistanceSymbols;

constexpr uint32_t kTreeHashBits = 18;
constexpr uint32_t kStretch = 4096;  // positions priced together
constexpr uint32_t kUnreached = UINT32_MAX;
constexpr int kBit = 16;  // prices are in 1/16 bits
// Weight, in symbols, of the last block's code against the current block's counts.
constexpr double kPriorWeight = 1024;
constexpr int kUnusedBits = 11;
constexpr uint32_t kRepriceAfter = 512;  // symbols counted before the prices are renewed

enum Step : uint8_t { kStepLiteral, kStepLong, kStepShort, kStepRecent, kStepLast };

}  // namespace

struct LzEncoder::Optimal {
  struct Candidate {
    uint32_t length;
    uint32_t distance;
  };
  // A position of the stretch: the cheapest way found to reach it and the decoder's match state
  // after that way (filled in when the node is reached in order).
  struct Node {
    uint32_t cost;
    uint32_t from;  // position the step starts at
    uint32_t distance;
    uint16_t length;
    uint8_t step;
    uint8_t repIndex;
    uint32_t recent[4];
    uint32_t lastLength;
  };

  uint32_t niceLength;  // a candidate this long is taken at once and ends the stretch
  uint32_t depth;       // tree nodes visited per position
  uint32_t skipLength = 0;  // a match this long: the positions it covers are not searched
  uint32_t searchFrom = 0;  // next position searched for matches
  bool fillTails = true;    // positions inside matches taken at once are added to the finder

  // Binary-tree match finder: per 4-byte hash the newest position, the root of a tree of all
  // older positions of that hash sorted by the bytes that follow; per position (modulo the
  // window) its two subtrees, smaller and greater.
  uint32_t* treeHead = nullptr;
  uint32_t* tree = nullptr;
  std::vector<Node> nodes;
  std::vector<uint32_t> path;
  Candidate found[kMaxLength + 2];
  uint32_t foundCount = 0;

  int price[kTableSetSize];
  int repeatLengthPrice[256];  // by length - 2, extra bits included
  int longLengthPrice[256];    // by length - 3 - far bonus, extra bits included
  uint32_t freq[kTableSetSize];
  uint32_t block = UINT32_MAX;  // the block whose symbols freq counts
  uint32_t pricedBlock = UINT32_MAX;  // the block the prices were last worked out in
  uint32_t sincePriced = 0;           // symbols counted since then
};

LzEncoder::Optimal* LzEncoder::NewOptimal(int level) {
  Optimal* o = new Optimal;
  // Deeper trees find longer and nearer matches; past these depths the gain is small. Level 4
  // walks half as deep and searches neither inside matches of 32 bytes or more nor inside those
  // taken at once (nor adds them to the tree): about a third of the time of level 5 goes, for
  // 1 to 3 % in size on text.
  o->niceLength = level >= 5 ? 128 : 48;
  o->depth = level >= 5 ? 32 : 16;
  o->skipLength = level >= 5 ? 0 : 32;
  o->fillTails = level >= 5;
  o->nodes.resize(kStretch + 1);
  o->path.reserve(kStretch);
  o->treeHead = static_cast<uint32_t*>(PageBlockAllocate(sizeof(uint32_t) << kTreeHashBits));
  o->tree = static_cast<uint32_t*>(PageBlockAllocate(sizeof(uint32_t) * 2 * kWindowSize));
  return o;
}

void LzEncoder::DeleteOptimal(Optimal* optimal) {
  if (optimal == nullptr) return;
  PageBlockRelease(optimal->treeHead, sizeof(uint32_t) << kTreeHashBits);
  PageBlockRelease(optimal->tree, sizeof(uint32_t) * 2 * kWindowSize);
  delete optimal;
}

// A fresh stream: no tree. Tree slots are always written before they are read, so only the
// roots are cleared.
void LzEncoder::ResetOptimal() {
  std::memset(optimal_->treeHead, 0, sizeof(uint32_t) << kTreeHashBits);
  optimal_->block = UINT32_MAX;
  optimal_->pricedBlock = UINT32_MAX;
  optimal_->searchFrom = 0;
}

void LzEncoder::SlideOptimal(uint32_t shift) {
  auto rebase = [shift](uint32_t* table, size_t count) {
    for (size_t i = 0; i < count; i++) table[i] = table[i] > shift ? table[i] - shift : 0;
  };
  rebase(optimal_->treeHead, size_t(1) << kTreeHashBits);
  rebase(optimal_->tree, size_t(2) * kWindowSize);
  rebase(&optimal_->searchFrom, 1);
}

void LzEncoder::UpdatePrices() {
  Optimal& o = *optimal_;
  if (o.block != blockSerial_) {
    std::memset(o.freq, 0, sizeof(o.freq));
    o.block = blockSerial_;
  }
  // Stretches end early at every long match: working the prices out again for each costs
  // more than it gains until a fair number of new symbols has been counted.
  if (o.pricedBlock == blockSerial_ && o.sincePriced < kRepriceAfter) return;
  o.pricedBlock = blockSerial_;
  o.sincePriced = 0;
  // Symbols the last block did not use are guessed at kUnusedBits rather than shut out: a
  // price that keeps them unused would never let the statistics find out that they pay.
  const uint8_t* lengths = PriceLengths();
  int prior[kTableSetSize];
  for (int i = 0; i < kTableSetSize; i++) prior[i] = std::min<int>(lengths[i], kUnusedBits);
  auto table = [&](int offset, int count) {
    double total = 0, priorSum = 0;
    for (int i = offset; i < offset + count; i++) {
      total += o.freq[i];
      priorSum += std::ldexp(1.0, -prior[i]);
    }
    const double scale = kPriorWeight / priorSum;
    const double all = total + kPriorWeight;
    for (int i = offset; i < offset + count; i++) {
      double p = (o.freq[i] + scale * std::ldexp(1.0, -prior[i])) / all;
      int bits = static_cast<int>(-std::log2(p) * kBit + 0.5);
      o.price[i] = std::min(15 * kBit, std::max(kBit, bits));
    }
  };
  table(0, kMainSymbols);
  table(kDistanceOffset, kDistanceSymbols);
  table(kLowOffset, kLowDistanceSymbols);
  table(kRepeatOffset, kRepeatLengthSymbols);
  const SlotTables& slots = Slots();
  for (int v = 0; v < 256; v++) {
    int ls = slots.lengthSlot[v];
    o.repeatLengthPrice[v] = o.price[kRepeatOffset + ls] + kLengthBits[ls] * kBit;
    o.longLengthPrice[v] = o.price[kLongMatch + ls] + kLengthBits[ls] * kBit;
  }
}

uint32_t LzEncoder::CollectMatches(uint32_t pos, uint32_t avail) {
  Optimal& o = *optimal_;
  o.foundCount = 0;
  const uint8_t* cur = buf_ + pos;
  uint32_t best = 2;
  const uint32_t minPos =
      std::max<uint32_t>(streamStart_, pos > kMaxDistance ? pos - kMaxDistance : 1);
  if (avail >= 3) {  // the latest 3-byte prefix, worth a match close by only
    uint32_t cand = head3_[Hash3(cur)];
    if (cand >= minPos && cand < pos && pos - cand < kFarDistance1) {
      uint32_t len = MatchLength(cur, buf_ + cand, avail);
      if (len >= 3) {
        best = len;
        o.found[o.foundCount++] = Optimal::Candidate{len, pos - cand};
      }
    }
  }
  if (avail >= 4) InsertTree(pos, std::min(avail, o.niceLength), &best);
  head3_[Hash3(cur)] = pos;
  last2_[cur[0] | (cur[1] << 8)] = pos;
  inserted_ = pos + 1;
  return o.foundCount > 0 ? best : 0;
}

// Adds pos to its hash's tree, walking down from the root along the bytes that follow. The
// nodes passed are the positions that share the longest prefixes with pos; the ones longer
// than *best are listed as candidates when best is given. A node that matches all limit bytes
// is replaced by pos (its subtrees become pos's), which keeps the tree shallow on long runs.
void LzEncoder::InsertTree(uint32_t pos, uint32_t limit, uint32_t* best) {
  Optimal& o = *optimal_;
  const uint8_t* cur = buf_ + pos;
  const uint32_t minPos =
      std::max<uint32_t>(streamStart_, pos > kMaxDistance ? pos - kMaxDistance : 1);
  uint32_t* head = &o.treeHead[Hash4(cur, kTreeHashBits)];
  uint32_t node = *head;
  *head = pos;
  uint32_t* smaller = &o.tree[2 * (pos & kWindowMask)];
  uint32_t* greater = smaller + 1;
  uint32_t smallerLength = 0, greaterLength = 0;
  for (uint32_t depth = o.depth;; depth--) {
    if (node < minPos || node >= pos || depth == 0) {
      *smaller = *greater = 0;
      return;
    }
    uint32_t* pair = &o.tree[2 * (node & kWindowMask)];
    const uint8_t* c = buf_ + node;
    uint32_t len = std::min(smallerLength, greaterLength);
    len += MatchLength(cur + len, c + len, limit - len);
    if (best != nullptr && len > *best) {
      *best = len;
      o.found[o.foundCount++] = Optimal::Candidate{len, pos - node};
    }
    if (len >= limit) {
      *smaller = pair[0];
      *greater = pair[1];
      return;
    }
    if (c[len] < cur[len]) {
      *smaller = node;
      smaller = pair + 1;
      node = *smaller;
      smallerLength = len;
    } else {
      *greater = node;
      greater = pair;
      node = *greater;
      greaterLength = len;
    }
  }
}

// Positions that are not searched still count for the 3-byte and 2-byte matches close by.
void LzEncoder::NoteShortPrefixes(uint32_t pos) {
  const uint8_t* cur = buf_ + pos;
  head3_[Hash3(cur)] = pos;
  last2_[cur[0] | (cur[1] << 8)] = pos;
  inserted_ = pos + 1;
}

void LzEncoder::SkipOptimal(uint32_t pos) {
  const uint8_t* cur = buf_ + pos;
  InsertTree(pos, std::min(std::min(kMaxLength, end_ - pos), optimal_->niceLength), nullptr);
  head3_[Hash3(cur)] = pos;
  last2_[cur[0] | (cur[1] << 8)] = pos;
  inserted_ = pos + 1;
}

// Sends one step of the chosen path after checking it against the decoder's state as the
// encoder mirrors it; counts its symbols for the prices of the rest of the block.
void LzEncoder::EmitCounted(uint32_t pos, const Match& step) {
  Optimal& o = *optimal_;
  if (o.block != blockSerial_) {
    std::memset(o.freq, 0, sizeof(o.freq));
    o.block = blockSerial_;
  }
  Match m = step;
  bool valid = true;
  if (m.kind == MatchKind::kRecent) {
    valid = m.repIndex >= 0 ? recent_[m.repIndex] == m.distance && m.length >= 2
                            : lastLength_ == m.length && recent_[0] == m.distance;
    // A state the path assumed wrongly: the same bytes as a plain match where one fits.
    if (!valid && m.length >= 3 + FarBonus(m.distance)) {
      m.kind = MatchKind::kLong;
      valid = true;
    }
  } else if (m.kind == MatchKind::kLong) {
    valid = m.length >= 3 + FarBonus(m.distance);
  } else if (m.kind == MatchKind::kShort) {
    valid = m.length == 2 && m.distance >= 1 && m.distance <= 256;
  }
  if (!valid || (m.kind != step.kind)) counts_.pathRepairs++;
  o.sincePriced++;
  if (m.kind == MatchKind::kNone || !valid) {
    uint32_t count = m.kind == MatchKind::kNone ? 1 : m.length;
    for (uint32_t i = 0; i < count; i++) {
      o.freq[buf_[pos + i]]++;
      EmitLiteral(pos + i);
    }
    return;
  }
  const SlotTables& slots = Slots();
  if (m.kind == MatchKind::kRecent) {
    if (m.repIndex < 0) {
      o.freq[kRepeatLastMatch]++;
    } else {
      o.freq[kRecentDistance + m.repIndex]++;
      o.freq[kRepeatOffset + slots.lengthSlot[m.length - 2]]++;
    }
  } else if (m.kind == MatchKind::kShort) {
    o.freq[kShortMatch + ShortSlot(m.distance - 1)]++;
  } else {
    o.freq[kLongMatch + slots.lengthSlot[m.length - 3 - FarBonus(m.distance)]]++;
    uint32_t v = m.distance - 1;
    int ds = DistanceSlot(v);
    o.freq[kDistanceOffset + ds]++;
    if (ds > kLastNearSlot) o.freq[kLowOffset + ((v - kDistanceBase[ds]) & 15)]++;
  }
  EmitMatch(pos, m);
}

void LzEncoder::ParseOptimal(uint32_t limit) {
  Optimal& o = *optimal_;
  using Node = Optimal::Node;
  // Stretches start and end where they would if all input came at once: before the file's
  // end, only whole stretches are parsed, with a longest match's room behind them, so the
  // output does not depend on how the input was split into Encode calls.
  const bool last = limit == end_;
  while (pos_ < limit && (last || pos_ + kStretch + kMaxLength <= limit)) {
    UpdatePrices();
    const int* price = o.price;
    const uint32_t start = pos_;
    uint32_t stop = std::min(limit, start + kStretch);
    Node* nodes = o.nodes.data();
    for (uint32_t j = 1; j <= stop - start; j++) nodes[j].cost = kUnreached;
    nodes[0].cost = 0;
    std::memcpy(nodes[0].recent, recent_, sizeof(recent_));
    nodes[0].lastLength = lastLength_;

    Match tail;  // a candidate long enough to be taken at once; it ends the stretch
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
      const uint32_t avail = std::min(kMaxLength, end_ - i);
      const uint32_t room = std::min(avail, stop - i);  // steps end inside the stretch
      const uint8_t* cur = buf_ + i;
      const uint32_t history = i - streamStart_;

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
      uint32_t shortFrom = avail >= 2 ? last2_[cur[0] | (cur[1] << 8)] : 0;
      if (shortFrom < streamStart_ || shortFrom >= i || i - shortFrom > 256) shortFrom = 0;
      uint32_t longest = 0;
      o.foundCount = 0;
      if (inserted_ == i && i + 3 < end_) {
        if (i < o.searchFrom) {
          NoteShortPrefixes(i);
        } else {
          longest = CollectMatches(i, avail);
          if (o.skipLength != 0 && longest >= o.skipLength) o.searchFrom = i + longest - 1;
        }
      }

      if (longest >= o.niceLength || repLength[longestRep] >= o.niceLength) {
        if (repLength[longestRep] >= longest) {
          tail.kind = MatchKind::kRecent;
          tail.repIndex = longestRep;
          tail.length = repLength[longestRep];
          tail.distance = n.recent[longestRep];
        } else {
          // The tree compares no further than the nice length.
          tail.kind = MatchKind::kLong;
          tail.distance = o.found[o.foundCount - 1].distance;
          tail.length = longest + MatchLength(cur + longest, cur + longest - tail.distance,
                                              avail - longest);
        }
        stop = i;
        break;
      }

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
          relax(l, base + o.repeatLengthPrice[l - 2], kStepRecent, n.recent[k], k);
      }
      if (n.lastLength >= 2 && repLength[0] >= n.lastLength && n.lastLength <= room)
        relax(n.lastLength, n.cost + price[kRepeatLastMatch], kStepLast, n.recent[0], 0);

      if (shortFrom != 0 && room >= 2) {
        int k = ShortSlot(i - shortFrom - 1);
        relax(2, n.cost + price[kShortMatch + k] + kShortDistanceBits[k] * kBit, kStepShort,
              i - shortFrom, 0);
      }

      uint32_t from = 3;
      for (uint32_t c = 0; c < o.foundCount; c++) {
        const Optimal::Candidate& cand = o.found[c];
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
          relax(l, base + o.longLengthPrice[l - minLength], kStepLong, cand.distance, 0);
        from = std::max(from, cand.length + 1);
      }
    }

    // The cheapest path to the stretch's end, sent from its start.
    o.path.clear();
    for (uint32_t j = stop; j > start; j = nodes[j - start].from) o.path.push_back(j);
    for (size_t k = o.path.size(); k-- > 0;) {
      const Node& n = nodes[o.path[k] - start];
      Match m;
      m.length = n.length;
      m.distance = n.distance;
      switch (n.step) {
        case kStepLiteral: m.kind = MatchKind::kNone; break;
        case kStepLong: m.kind = MatchKind::kLong; break;
        case kStepShort: m.kind = MatchKind::kShort; break;
        case kStepRecent: m.kind = MatchKind::kRecent; m.repIndex = n.repIndex; break;
        default: m.kind = MatchKind::kRecent; m.repIndex = -1; break;
      }
      EmitCounted(n.from, m);
    }
    pos_ = stop;
    if (tail.kind != MatchKind::kNone) {
      EmitCounted(stop, tail);
      uint32_t next = stop + tail.length;
      if (o.fillTails)
        while (inserted_ < next && inserted_ + 3 < end_) SkipOptimal(inserted_);
      pos_ = next;
    }
    if (inserted_ < pos_) inserted_ = pos_;
  }
}
