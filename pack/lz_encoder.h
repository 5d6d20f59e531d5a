// LzEncoder: writes the packed LZ format of unpack version 29 for any input. Levels 1 to 3: a
// hash-chain match finder over the 4 MiB window and a lazy parse (lz_lazy_parser.cpp, lazy
// evaluation from level 2 on); levels 4 and 5: a binary-tree match finder and a price-based
// parse (lz_optimal_parser.cpp). The block writer (lz_block_writer.cpp) codes what either
// parser chose. All symbol kinds of the format (literals, long matches with the low-distance
// table and its repeat symbol, the four recent distances, the last-match symbol, short matches
// from level 4 on), blocks with their own code tables (limited to 15 bits, sent as differences
// to the previous tables when that is shorter), and solid streams in which a file may continue
// with the previous file's window and tables.
//
// Use per archive entry: BeginFile, any number of Encode calls with the entry's bytes in order,
// EndFile. Packed bytes are appended to the caller's vector as they are completed, so large
// files stream through bounded memory (12 MiB of history and look-ahead; match tables of about
// 2 MiB at levels 1 to 3, which follow chains only nearby, and 34 MiB at levels 4 and 5).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/filter_record.h"
#include "pack/lz_sequence.h"

class LzBlockWriter;
class LzMatchFinder;
class LzParser;
class LzSequenceStore;
struct LzWindow;

class LzEncoder {
 public:
  // The unpack version to store in the file header of entries packed by this encoder.
  static constexpr int kUnpackVersion = 29;

  // How a file's data ends, which tells the decoder what the next solid file starts with.
  enum class FileEnd {
    kAuto,        // keep the tables (the next file sends new ones only when that pays)
    kKeepTables,  // end marker 00: the next solid file continues with the same tables
    kNewTables,   // end marker 01: the next solid file starts with a table set
  };

  explicit LzEncoder(int level);  // 1 (fastest) .. 5 (smallest); clamped
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Starts a file. solidContinue: the file continues the stream of the previous file (its
  // header gets the solid flag); false starts afresh.
  void BeginFile(bool solidContinue);
  // Adds the next bytes of the file; completed packed bytes are appended to out.
  void Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  // Ends the file and appends the rest of its packed data to out.
  void EndFile(std::vector<uint8_t>& out, FileEnd end = FileEnd::kAuto);
  // ---- streams that change coder, between files or inside one ----
  // Before a file of another coder: ends the LZ block with the new-tables marker, aligned, so
  // that the other coder's block header follows at the next byte.
  void HandOver(std::vector<uint8_t>& out);
  // Inside a file, before the other coder takes over: codes all bytes passed so far, then
  // ends the block as HandOver does.
  void EndSegment(std::vector<uint8_t>& out);
  // Inside a stream, after EndSegment (or EndFile): the other coder's bytes, which the decoder
  // puts in its window too, become history that later matches may reach back into.
  void Absorb(const uint8_t* data, size_t size);

  // Attaches a filter to the bytes passed to Encode from now on: the record is sent before the
  // first symbol that reaches the next byte, with its block offset counted from that symbol
  // (record.blockOffset is set then).
  void AddFilter(const FilterRecord& record);

  // Symbols written since construction, by kind (for tests and the benchmark driver).
  using SymbolCounts = LzSymbolCounts;
  const SymbolCounts& Counts() const;

  // Testing aid: the largest number of symbols per block (tables change between blocks).
  void SetBlockSymbols(size_t count);

 private:
  void ResetStream();
  void Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  void Slide();
  // Codes all bytes passed so far and writes out their blocks.
  void FinishBlocks();
  // Ends the block with the marker that asks for new tables (or another coder's block header)
  // at the next byte.
  void AskForTables(std::vector<uint8_t>& out);

  // Owned in this order: each part refers only to those above it.
  std::unique_ptr<LzWindow> window_;
  std::unique_ptr<LzBlockWriter> writer_;
  std::unique_ptr<LzSequenceStore> store_;
  std::unique_ptr<LzMatchFinder> finder_;
  std::unique_ptr<LzParser> parser_;
};
