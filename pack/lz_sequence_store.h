// LzSequenceStore: the symbols of the block being parsed. Parsers add literals and matches here;
// the store mirrors the decoder's match state they depend on (the four recent distances and the
// last length), puts due filter records before the symbol that reaches their block, and hands
// the block to the block writer when it is full or the encoder ends it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/filter_record.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_filter_queue.h"
#include "pack/lz_sequence.h"
#include "pack/lz_window.h"

class LzSequenceStore {
 public:
  LzSequenceStore(const LzWindow& window, LzBlockWriter& writer);

  // A fresh stream: no symbols, no queued records, the decoder's initial match state.
  void Reset();
  // The largest number of symbols per block (tables change between blocks).
  void SetBlockSymbols(size_t count) { blockSymbols_ = count; }

  // Attaches a filter to the bytes appended to the window from now on.
  void AddFilter(const FilterRecord& record);
  // Sends the records still queued before the next symbol at pos.
  void SendQueuedFilters(uint32_t pos);

  void AddLiteral(uint32_t pos);
  // m must fit the match state (a recent distance that is there, the last length repeated).
  void AddMatch(uint32_t pos, const LzMatch& m);
  // Writes the block's symbols out.
  void Flush();

  // The decoder's match state after the symbols added so far.
  const uint32_t* Recent() const { return recent_; }
  uint32_t LastLength() const { return lastLength_; }

  // Blocks written since construction.
  uint32_t BlockSerial() const { return blockSerial_; }
  // The last block written: its literals and the bytes its matches covered.
  struct BlockShape {
    uint64_t literals = 0;
    uint32_t matchBytes = 0;
  };
  const BlockShape& LastBlock() const { return lastBlock_; }

  LzSymbolCounts& Counts() { return counts_; }
  const LzSymbolCounts& Counts() const { return counts_; }

 private:
  void SendFilters(uint32_t pos, uint32_t length);

  const LzWindow& window_;
  LzBlockWriter& writer_;
  size_t blockSymbols_ = 0x4000;
  std::vector<LzItem> items_;
  // The framed records of the current block's filter items (first byte, then the rest).
  std::vector<std::vector<uint8_t>> records_;
  LzFilterQueue filters_;
  uint32_t recent_[4] = {};
  uint32_t lastLength_ = 0;
  uint32_t matchBytes_ = 0;  // bytes of the block's matches
  BlockShape lastBlock_;
  uint32_t blockSerial_ = 0;
  LzSymbolCounts counts_;
};
