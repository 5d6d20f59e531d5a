// LzBlockWriter: turns each block of symbols into bits. For every block it chooses between a new
// table set (sent whole, or as differences to the previous set when that is shorter) and the
// tables the decoder already holds, writes the symbols with their extra bits, and keeps the code
// lengths as the prices the parsers estimate the next block by. It owns the tables and the bit
// sink; it knows nothing of how the symbols were found.
//
// A block's end-of-block symbol is written only when the next step is known: new tables, more
// symbols with the same tables, or the end of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/lz_bit_writer.h"
#include "pack/lz_sequence.h"
#include "unpack/lz_tables.h"

class LzBlockWriter {
 public:
  // A fresh stream: the decoder has no tables; prices are first guesses.
  void Reset();
  // Drops bits not yet drained, so that a file starts at the next byte.
  void ResetSink() { sink_.Reset(); }

  // Writes a block: the items in order (their low-distance decisions are made here), with the
  // framed filter records they refer to (first byte in front). Returns the block's literals.
  uint64_t WriteBlock(std::vector<LzItem>& items, const std::vector<std::vector<uint8_t>>& records,
                      LzSymbolCounts& counts);
  // Ends the file: end-of-block, then whether the next solid file keeps these tables.
  void EndFile(bool keepTables);
  // Ends the block with the marker that asks for new tables (or another coder's block header)
  // at the next byte.
  void AskForTables();
  // The decoder expects a table set (or another coder's header) before the next symbol.
  bool TablesDue() const { return t_.sendAtStart; }
  // Appends the completed bytes to out.
  void Drain(std::vector<uint8_t>& out);

  // Code lengths the next symbols are priced by: the last block's, or first guesses.
  const uint8_t* PriceLengths() const { return t_.price; }
  // The average literal price of the last block, 1/16 bits.
  int LiteralPrice() const { return literalPrice_; }

 private:
  struct Tables {
    uint8_t lengths[lz::kTableSetSize] = {};   // the set the decoder holds now
    uint16_t codes[lz::kTableSetSize] = {};
    uint8_t previous[lz::kTableSetSize] = {};  // the decoder's base for differences
    bool valid = false;                        // the decoder has tables for the next symbols
    bool sendAtStart = true;                   // the file must begin with a table set
    int32_t prevLow = 0;                       // the decoder's previous low distance bits
    uint8_t price[lz::kTableSetSize] = {};     // estimated bits per symbol for parsing
  };

  // The symbol frequencies of the block's items but the low-distance ones; lists the far matches.
  void CountBlock(const std::vector<LzItem>& items, uint32_t* freq);
  // Low-distance decisions for the far matches from the decoder's previous low bits; adds their
  // frequencies.
  void DecideLows(std::vector<LzItem>& items, int32_t startLow, uint32_t* freq, int32_t* endLow);
  void WriteItems(const std::vector<LzItem>& items,
                  const std::vector<std::vector<uint8_t>>& records, LzSymbolCounts& counts);

  Tables t_;
  int literalPrice_ = 8 * 16;
  std::vector<uint32_t> far_;  // indexes of the block's far long matches
  LzBitWriter sink_;
};
