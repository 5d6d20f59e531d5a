// LzLazyParser: the parse of levels 1 to 3. At each position the best match of the hash chains
// and the recent distances, scored by the bits it saves at the last block's prices; from level 2
// on, a better match one byte on wins over it (lazy evaluation).
#pragma once
#include <cstdint>

#include "pack/lz_hash_chain_finder.h"
#include "pack/lz_parser.h"
#include "pack/lz_sequence.h"
#include "pack/lz_sequence_store.h"
#include "pack/lz_window.h"

class LzLazyParser : public LzParser {
 public:
  LzLazyParser(LzWindow& window, LzHashChainFinder& finder, LzSequenceStore& store,
               const LzBlockWriter& prices, int level);  // level 1..3

  void Reset() override;
  void Parse(uint32_t limit) override;

 private:
  LzMatch FindMatch(uint32_t pos, uint32_t avail, uint32_t chainLimit) const;
  // Bits saved by m against literals, 1/16 bits.
  int Score(const LzMatch& m) const;
  // Where more than a quarter of the last block's bytes went out as literals (noisy data with
  // short matches), a better match one byte on is rare and seldom pays for its search: the next
  // block is parsed without lazy evaluation. It also tries only the newest chain candidate:
  // older ones seldom beat it by enough to pay for reaching them (each is a cache miss).
  bool LiteralHeavy() const {
    const LzSequenceStore::BlockShape& b = store_.LastBlock();
    return b.literals * 3 > b.matchBytes;
  }
  bool LazyNow() const { return lazy_ && !LiteralHeavy(); }
  uint32_t ChainNow() const { return LiteralHeavy() ? 1 : chainDepth_; }

  LzWindow& window_;
  LzHashChainFinder& finder_;
  LzSequenceStore& store_;
  const LzBlockWriter& prices_;
  int recentChecks_;      // recent distances tried per position
  uint32_t chainDepth_;   // hash-chain candidates tried per position
  uint32_t goodLength_;   // a match this long shortens the look-ahead search
  uint32_t insertLimit_;  // positions inside longer matches are not hashed
  uint32_t skipAfter_;    // literals in a row after which the search thins out
  bool lazy_;
  uint32_t misses_ = 0;
};
