// LzHashChainFinder: the match finder of levels 1 to 3. Per 4-byte hash the newest position,
// each linked to the previous position of the same hash (followed only nearby: level 1 keeps no
// links), and the newest position per 3-byte hash for short matches close by.
#pragma once
#include <cstdint>

#include "pack/lz_match_finder.h"
#include "pack/lz_window.h"

class LzHashChainFinder : public LzMatchFinder {
 public:
  LzHashChainFinder(const LzWindow& window, int level);  // level 1..3
  ~LzHashChainFinder() override;
  LzHashChainFinder(const LzHashChainFinder&) = delete;
  LzHashChainFinder& operator=(const LzHashChainFinder&) = delete;

  void Reset() override;
  void Slide(uint32_t shift) override;
  void Absorb(uint32_t from, uint32_t end) override;

  // Adds pos to the tables.
  void Insert(uint32_t pos);
  // The longest match at pos of at least 3 bytes found among chainLimit chain candidates (then
  // the newest 3-byte prefix close by); distance 0 when none.
  struct Found {
    uint32_t length;
    uint32_t distance;
  };
  Found Find(uint32_t pos, uint32_t avail, uint32_t chainLimit) const;
  // A match this long ends the search.
  uint32_t NiceLength() const { return niceLength_; }

 private:
  // A hash-chain link: a position and its first four bytes.
  struct ChainLink {
    uint32_t pos;
    uint32_t prefix;
  };

  const LzWindow& window_;
  uint32_t hashBits_;    // size of the 4-byte prefix table
  uint32_t niceLength_;
  uint32_t farLimit_;    // chain candidates beyond this distance end the search
  ChainLink* head_ = nullptr;  // newest position per 4-byte hash
  // Per position modulo prevMask_ + 1: the older position of the same hash (none at level 1,
  // which follows no chains).
  ChainLink* prev_ = nullptr;
  uint32_t prevMask_ = 0;
  uint32_t* head3_ = nullptr;
};
