// LzBinaryTreeFinder: the match finder of levels 4 and 5. Per 4-byte hash the newest position is
// the root of a tree of all older positions of that hash, sorted by the bytes that follow; per
// position (modulo the window) its two subtrees, smaller and greater. Beside it, the newest
// position per 3-byte hash and per pair of bytes, for the short matches close by.
#pragma once
#include <cstdint>

#include "pack/lz_match_finder.h"
#include "pack/lz_window.h"

class LzBinaryTreeFinder : public LzMatchFinder {
 public:
  struct Candidate {
    uint32_t length;
    uint32_t distance;
  };
  // Candidates of one position, each longer than the one before.
  struct Candidates {
    Candidate list[lzpack::kMaxLength + 2];
    uint32_t count = 0;
  };

  LzBinaryTreeFinder(const LzWindow& window, int level);  // level 4 or 5
  ~LzBinaryTreeFinder() override;
  LzBinaryTreeFinder(const LzBinaryTreeFinder&) = delete;
  LzBinaryTreeFinder& operator=(const LzBinaryTreeFinder&) = delete;

  void Reset() override;
  void Slide(uint32_t shift) override;
  void Absorb(uint32_t from, uint32_t end) override;

  // Adds pos and lists the matches there (the newest 3-byte prefix close by, then the tree's);
  // returns the longest length, or 0 when there is none.
  uint32_t Collect(uint32_t pos, uint32_t avail, Candidates& found);
  // Adds pos without listing matches.
  void Insert(uint32_t pos);
  // Adds pos, whose next `known` bytes are known to equal those distance back: when that
  // position is its tree's root and matches as far as the tree compares, pos takes its place
  // with no comparing at all (the same tree Insert builds, at a fixed cost inside long repeats).
  void InsertRepeat(uint32_t pos, uint32_t distance, uint32_t known);
  // A position that is not searched still counts for the 3-byte and 2-byte matches close by.
  void NoteShortPrefixes(uint32_t pos);
  // The newest earlier position whose two bytes equal those at pos (0: none); read before pos
  // itself is added.
  uint32_t LatestPair(uint32_t pos) const {
    const uint8_t* cur = window_.buf + pos;
    return last2_[cur[0] | (cur[1] << 8)];
  }
  // The trees compare no further than this: a candidate this long ends the parser's stretch.
  uint32_t NiceLength() const { return niceLength_; }

 private:
  void InsertTree(uint32_t pos, uint32_t limit, uint32_t* best, Candidates* found);

  const LzWindow& window_;
  uint32_t niceLength_;
  uint32_t depth_;  // tree nodes visited per position
  uint32_t* treeHead_ = nullptr;
  uint32_t* tree_ = nullptr;
  uint32_t* head3_ = nullptr;
  uint32_t* last2_ = nullptr;
};
