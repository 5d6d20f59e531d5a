// Binary trees of 4-byte prefixes for the levels that favour size.
#include "pack/lz_binary_tree_finder.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"

using namespace lz;
using namespace lzpack;

namespace {

constexpr uint32_t kTreeHashBits = 18;
constexpr size_t kPairs = 65536;
// Absorbed history: the positions the trees take.
constexpr uint32_t kAbsorbStride = 16;

}  // namespace

LzBinaryTreeFinder::LzBinaryTreeFinder(const LzWindow& window, int level) : window_(window) {
  // Deeper trees find longer and nearer matches; past these depths the gain is small.
  niceLength_ = level >= 5 ? 128 : 48;
  depth_ = level >= 5 ? 32 : 16;
  treeHead_ = static_cast<uint32_t*>(PageBlockAllocate(sizeof(uint32_t) << kTreeHashBits));
  tree_ = static_cast<uint32_t*>(PageBlockAllocate(sizeof(uint32_t) * 2 * kWindowSize));
  head3_ = static_cast<uint32_t*>(HeapAllocate(sizeof(uint32_t) << kHash3Bits));
  last2_ = static_cast<uint32_t*>(HeapAllocate(sizeof(uint32_t) * kPairs));
  Reset();
}

LzBinaryTreeFinder::~LzBinaryTreeFinder() {
  PageBlockRelease(treeHead_, sizeof(uint32_t) << kTreeHashBits);
  PageBlockRelease(tree_, sizeof(uint32_t) * 2 * kWindowSize);
  HeapRelease(head3_);
  HeapRelease(last2_);
}

// Tree slots are always written before they are read, so only the roots are cleared.
void LzBinaryTreeFinder::Reset() {
  std::memset(treeHead_, 0, sizeof(uint32_t) << kTreeHashBits);
  std::memset(head3_, 0, sizeof(uint32_t) << kHash3Bits);
  std::memset(last2_, 0, sizeof(uint32_t) * kPairs);
}

void LzBinaryTreeFinder::Slide(uint32_t shift) {
  auto rebase = [shift](uint32_t* table, size_t count) {
    for (size_t i = 0; i < count; i++) table[i] = table[i] > shift ? table[i] - shift : 0;
  };
  rebase(treeHead_, size_t(1) << kTreeHashBits);
  rebase(tree_, size_t(2) * kWindowSize);
  rebase(head3_, size_t(1) << kHash3Bits);
  rebase(last2_, kPairs);
}

// A tree insertion costs about as much as the other coder's work on the byte, so the trees take
// every kAbsorbStride-th position only: a long repeat is still found, at most that many bytes
// into it.
void LzBinaryTreeFinder::Absorb(uint32_t from, uint32_t end) {
  for (uint32_t p = from; p + 3 < end; p += kAbsorbStride) Insert(p);
}

uint32_t LzBinaryTreeFinder::Collect(uint32_t pos, uint32_t avail, Candidates& found) {
  found.count = 0;
  const uint8_t* cur = window_.buf + pos;
  uint32_t best = 2;
  const uint32_t minPos = window_.MatchFloor(pos);
  if (avail >= 3) {  // the latest 3-byte prefix, worth a match close by only
    uint32_t cand = head3_[Hash3(cur)];
    if (cand >= minPos && cand < pos && pos - cand < kFarDistance1) {
      uint32_t len = MatchLength(cur, window_.buf + cand, avail);
      if (len >= 3) {
        best = len;
        found.list[found.count++] = Candidate{len, pos - cand};
      }
    }
  }
  if (avail >= 4) InsertTree(pos, std::min(avail, niceLength_), &best, &found);
  NoteShortPrefixes(pos);
  return found.count > 0 ? best : 0;
}

void LzBinaryTreeFinder::Insert(uint32_t pos) {
  InsertTree(pos, std::min(std::min(kMaxLength, window_.end - pos), niceLength_), nullptr,
             nullptr);
  NoteShortPrefixes(pos);
}

void LzBinaryTreeFinder::InsertRepeat(uint32_t pos, uint32_t distance, uint32_t known) {
  const uint32_t limit = std::min(std::min(kMaxLength, window_.end - pos), niceLength_);
  uint32_t* head = &treeHead_[Hash4(window_.buf + pos, kTreeHashBits)];
  const uint32_t node = pos - distance;
  if (known < limit || *head != node || node < window_.MatchFloor(pos)) {
    Insert(pos);
    return;
  }
  // What InsertTree does when the root matches all limit bytes.
  *head = pos;
  const uint32_t* pair = &tree_[2 * (node & kWindowMask)];
  uint32_t* own = &tree_[2 * (pos & kWindowMask)];
  own[0] = pair[0];
  own[1] = pair[1];
  NoteShortPrefixes(pos);
}

void LzBinaryTreeFinder::NoteShortPrefixes(uint32_t pos) {
  const uint8_t* cur = window_.buf + pos;
  head3_[Hash3(cur)] = pos;
  last2_[cur[0] | (cur[1] << 8)] = pos;
}

// Adds pos to its hash's tree, walking down from the root along the bytes that follow. The
// nodes passed are the positions that share the longest prefixes with pos; the ones longer
// than *best are listed as candidates when best is given. A node that matches all limit bytes
// is replaced by pos (its subtrees become pos's), which keeps the tree shallow on long runs.
void LzBinaryTreeFinder::InsertTree(uint32_t pos, uint32_t limit, uint32_t* best,
                                    Candidates* found) {
  const uint8_t* buf = window_.buf;
  const uint8_t* cur = buf + pos;
  const uint32_t minPos = window_.MatchFloor(pos);
  uint32_t* head = &treeHead_[Hash4(cur, kTreeHashBits)];
  uint32_t node = *head;
  *head = pos;
  uint32_t* smaller = &tree_[2 * (pos & kWindowMask)];
  uint32_t* greater = smaller + 1;
  uint32_t smallerLength = 0, greaterLength = 0;
  for (uint32_t depth = depth_;; depth--) {
    if (node < minPos || node >= pos || depth == 0) {
      *smaller = *greater = 0;
      return;
    }
    uint32_t* pair = &tree_[2 * (node & kWindowMask)];
    const uint8_t* c = buf + node;
    uint32_t len = std::min(smallerLength, greaterLength);
    len += MatchLength(cur + len, c + len, limit - len);
    if (best != nullptr && len > *best) {
      *best = len;
      found->list[found->count++] = Candidate{len, pos - node};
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
