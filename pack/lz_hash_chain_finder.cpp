// Hash chains over the 4 MiB window for the fast levels.
#include "pack/lz_hash_chain_finder.h"

#include <algorithm>
#include <cstring>

#include "pack/lz_match_helpers.h"
#include "platform/heap.h"

using namespace lz;
using namespace lzpack;

namespace {

// Chain links kept by the levels that follow chains only nearby (a power of two, at least
// their farthest candidate distance).
constexpr uint32_t kNearLinks = 0x20000;

}  // namespace

LzHashChainFinder::LzHashChainFinder(const LzWindow& window, int level) : window_(window) {
  // Per level: size of the 4-byte hash (bits), whether chains are followed, the match length
  // that ends the search, farthest chain candidate after the first.
  static const struct {
    uint32_t hashBits;
    bool links;
    uint32_t nice, farLimit;
  } kLevels[3] = {{15, false, 24, 0}, {16, true, 32, 0x10000}, {16, true, 32, 0x10000}};
  const auto& s = kLevels[std::min(3, std::max(1, level)) - 1];
  hashBits_ = s.hashBits;
  niceLength_ = s.nice;
  farLimit_ = s.farLimit;
  head_ = static_cast<ChainLink*>(PageBlockAllocate(sizeof(ChainLink) << hashBits_));
  // Chains are followed past the first candidate only within farLimit_: the links of the
  // positions that far back are all that is needed (a candidate's slot is still its own while
  // it is less than the slot count back).
  if (s.links) {
    prevMask_ = farLimit_ < kNearLinks ? kNearLinks - 1 : kWindowMask;
    prev_ = static_cast<ChainLink*>(PageBlockAllocate(sizeof(ChainLink) * (prevMask_ + 1)));
  }
  head3_ = static_cast<uint32_t*>(HeapAllocate(sizeof(uint32_t) << kHash3Bits));
  Reset();
}

LzHashChainFinder::~LzHashChainFinder() {
  PageBlockRelease(head_, sizeof(ChainLink) << hashBits_);
  PageBlockRelease(prev_, sizeof(ChainLink) * (prevMask_ + 1));
  HeapRelease(head3_);
}

// Links are always written before they are read, so only the heads are cleared.
void LzHashChainFinder::Reset() {
  std::memset(head_, 0, sizeof(ChainLink) << hashBits_);
  std::memset(head3_, 0, sizeof(uint32_t) << kHash3Bits);
}

void LzHashChainFinder::Slide(uint32_t shift) {
  auto rebaseLinks = [shift](ChainLink* table, size_t count) {
    for (size_t i = 0; i < count; i++)
      table[i].pos = table[i].pos > shift ? table[i].pos - shift : 0;
  };
  rebaseLinks(head_, size_t(1) << hashBits_);
  if (prev_ != nullptr) rebaseLinks(prev_, prevMask_ + 1);
  for (size_t i = 0; i < (size_t(1) << kHash3Bits); i++)
    head3_[i] = head3_[i] > shift ? head3_[i] - shift : 0;
}

void LzHashChainFinder::Absorb(uint32_t from, uint32_t end) {
  while (from + 3 < end) Insert(from++);
}

void LzHashChainFinder::Insert(uint32_t pos) {
  const uint8_t* p = window_.buf + pos;
  uint32_t h = Hash4(p, hashBits_);
  if (prev_ != nullptr) prev_[pos & prevMask_] = head_[h];
  head_[h].pos = pos;
  std::memcpy(&head_[h].prefix, p, 4);
  head3_[Hash3(p)] = pos;
#if defined(__GNUC__)
  // The next position's slots, which the tables' size keeps out of the nearest cache: loaded
  // while this position is searched.
  __builtin_prefetch(&head_[Hash4(p + 1, hashBits_)]);
  __builtin_prefetch(&head3_[Hash3(p + 1)]);
#endif
}

LzHashChainFinder::Found LzHashChainFinder::Find(uint32_t pos, uint32_t avail,
                                                 uint32_t chainLimit) const {
  // Hash chain of 4-byte prefixes for long matches, then the latest 3-byte prefix, which is
  // only worth a match close by.
  const uint8_t* buf = window_.buf;
  const uint8_t* cur = buf + pos;
  uint32_t bestLength = 3;
  uint32_t bestDistance = 0;
  const uint32_t minPos = window_.MatchFloor(pos);
  if (avail >= 4) {
    uint32_t prefix;
    std::memcpy(&prefix, cur, 4);
    ChainLink link = head_[Hash4(cur, hashBits_)];
    // Past the first candidate, the faster levels look only at recent ones, which are still in
    // the cache.
    uint32_t farPos = pos > farLimit_ ? pos - farLimit_ : 0;
    for (uint32_t chain = chainLimit; chain > 0 && link.pos >= minPos; chain--) {
      uint32_t cand = link.pos;
      const uint8_t* c = buf + cand;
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
      const uint8_t* c = buf + cand;
      if (c[0] == cur[0] && c[1] == cur[1] && c[2] == cur[2]) {
        bestLength = MatchLength(cur, c, avail);
        bestDistance = pos - cand;
      }
    }
  }
  return Found{bestLength, bestDistance};
}
