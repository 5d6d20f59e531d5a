// LzOptimalParser: the price-based parse of levels 4 and 5. It chooses the path of symbols of
// least estimated bits through all match candidates the binary trees list over a stretch of
// positions, and adds that path to the sequence store.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/lz_binary_tree_finder.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_parser.h"
#include "pack/lz_sequence.h"
#include "pack/lz_sequence_store.h"
#include "pack/lz_window.h"
#include "unpack/lz_tables.h"

class LzOptimalParser : public LzParser {
 public:
  LzOptimalParser(LzWindow& window, LzBinaryTreeFinder& finder, LzSequenceStore& store,
                  const LzBlockWriter& prices, int level);  // level 4 or 5

  void Reset() override;
  void Slide(uint32_t shift) override;
  void Parse(uint32_t limit) override;

 private:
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

  void UpdatePrices();
  // Starts counting a new block's symbols when the store has moved on to one.
  void FollowBlock();
  void EmitCounted(uint32_t pos, const LzMatch& step);

  LzWindow& window_;
  LzBinaryTreeFinder& finder_;
  LzSequenceStore& store_;
  const LzBlockWriter& prices_;

  uint32_t skipLength_;      // a match this long: the positions it covers are not searched
  uint32_t searchFrom_ = 0;  // next position searched for matches
  bool fillTails_;           // positions inside matches taken at once are added to the finder
  std::vector<Node> nodes_;
  std::vector<uint32_t> path_;
  LzBinaryTreeFinder::Candidates found_;

  int price_[lz::kTableSetSize];
  int repeatLengthPrice_[256];  // by length - 2, extra bits included
  int longLengthPrice_[256];    // by length - 3 - far bonus, extra bits included
  uint32_t freq_[lz::kTableSetSize];
  uint32_t block_ = UINT32_MAX;        // the block whose symbols freq_ counts
  uint32_t pricedBlock_ = UINT32_MAX;  // the block the prices were last worked out in
  uint32_t sincePriced_ = 0;           // symbols counted since then
};
