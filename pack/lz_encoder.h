// LzEncoder: writes the packed LZ format of unpack version 29 for any input. Levels 1 to 3: a
// hash-chain match finder over the 4 MiB window (lazy evaluation from level 2 on); levels 4 and
// 5: a binary-tree match finder and a price-based parse (lz_optimal_parser.cpp). All symbol
// kinds of the format (literals, long matches with the low-distance table and its repeat
// symbol, the four recent distances, the last-match symbol, short matches from level 4 on),
// blocks with their own code tables (limited to 15 bits, sent as differences to the previous
// tables when that is shorter), and solid streams in which a file may continue with the
// previous file's window and tables.
//
// Use per archive entry: BeginFile, any number of Encode calls with the entry's bytes in order,
// EndFile. Packed bytes are appended to the caller's vector as they are completed, so large
// files stream through bounded memory (12 MiB of history and look-ahead; match tables of about
// 2 MiB at levels 1 to 3, which follow chains only nearby, and 36 MiB at levels 4 and 5).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/filter_record.h"

class LzEncoder {
 public:
  // The unpack version to store in the file header of entries packed by this encoder.
  static constexpr int kUnpackVersion = 29;

  // How a file's data ends, which tells the decoder what the next solid file starts with.
  enum class FileEnd {
    Auto,        // keep the tables (the next file sends new ones only when that pays)
    KeepTables,  // end marker 00: the next solid file continues with the same tables
    NewTables,   // end marker 01: the next solid file starts with a table set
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
  void EndFile(std::vector<uint8_t>& out, FileEnd end = FileEnd::Auto);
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
  struct SymbolCounts {
    uint64_t literals = 0;
    uint64_t longMatches = 0;
    uint64_t lowRepeats = 0;  // low-distance repeat symbols
    uint64_t recentMatches = 0;
    uint64_t lastMatches = 0;
    uint64_t shortMatches = 0;
    uint64_t tableSets = 0;
    uint64_t filterRecords = 0;
    // Steps of a price-based parse that did not fit the match state when sent and went out in
    // another form (none, unless the parser's state tracking is wrong).
    uint64_t pathRepairs = 0;
  };
  const SymbolCounts& Counts() const { return counts_; }

  // Testing aid: the largest number of symbols per block (tables change between blocks).
  void SetBlockSymbols(size_t count) { blockSymbols_ = count; }

 private:
  struct Item;
  struct Tables;
  enum class MatchKind : uint8_t {
    kNone,
    kLong,
    kRecent,  // a recent distance, repIndex
    kShort,
  };
  struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
    MatchKind kind = MatchKind::kNone;
    int repIndex = 0;
  };

  void ResetStream();
  void Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  void Parse(uint32_t limit);
  // The price-based parser of the levels that favour size (lz_optimal_parser.cpp): chooses the
  // path of symbols of least estimated bits through all match candidates of a stretch.
  struct Optimal;
  static Optimal* NewOptimal(int level);
  static void DeleteOptimal(Optimal* optimal);
  void ParseOptimal(uint32_t limit);
  void UpdatePrices();
  uint32_t CollectMatches(uint32_t pos, uint32_t avail);
  void InsertTree(uint32_t pos, uint32_t limit, uint32_t* best);
  void SkipOptimal(uint32_t pos);
  void NoteShortPrefixes(uint32_t pos);
  void ResetOptimal();
  void SlideOptimal(uint32_t shift);
  void EmitCounted(uint32_t pos, const Match& m);
  // Code lengths the next symbols are priced by: the last block's, or first guesses.
  const uint8_t* PriceLengths() const;
  void Slide();
  // Codes all bytes passed so far and writes out their blocks.
  void FinishBlocks();
  // Ends the block with the marker that asks for new tables (or another coder's block header)
  // at the next byte.
  void AskForTables(std::vector<uint8_t>& out);
  void Insert(uint32_t pos);
  Match FindMatch(uint32_t pos, uint32_t avail, uint32_t chainLimit);
  int Score(const Match& m) const;
  void EmitLiteral(uint32_t pos);
  void EmitMatch(uint32_t pos, const Match& m);
  void SendFilters(uint32_t pos, uint32_t length);
  void FlushBlock();
  // The symbol frequencies of the block's items but the low-distance ones; lists the far matches.
  void CountBlock(uint32_t* freq);
  // Low-distance decisions for the far matches from the decoder's previous low bits; adds their
  // frequencies.
  void DecideLows(int32_t startLow, uint32_t* freq, int32_t* endLow);
  void WriteItems();
  void Drain(std::vector<uint8_t>& out);

  int level_;
  uint32_t hashBits_;     // size of the 4-byte prefix table
  int recentChecks_;      // recent distances tried per position
  uint32_t chainDepth_;   // hash-chain candidates tried per position
  uint32_t goodLength_;   // a match this long shortens the look-ahead search
  uint32_t niceLength_;   // a match this long ends the search
  uint32_t insertLimit_;  // positions inside longer matches are not hashed
  bool lazy_;
  bool shortMatches_;     // two-byte matches close by are sent
  bool lazyNow_ = false;     // lazy evaluation in this block (off on literal-heavy data)
  uint32_t chainNow_ = 1;    // chain candidates in this block (1 on literal-heavy data
                             // below level 4)
  uint32_t matchBytes_ = 0;  // bytes of the block's matches
  uint32_t skipAfter_;    // literals in a row after which the search thins out
  uint32_t misses_ = 0;
  uint32_t farLimit_;     // chain candidates beyond this distance end the search
  size_t blockSymbols_;

  // History and look-ahead; positions are offsets into buf_ (0 means "none" in the tables).
  uint8_t* buf_ = nullptr;
  // A hash-chain link: a position and its first four bytes.
  struct ChainLink {
    uint32_t pos;
    uint32_t prefix;
  };
  ChainLink* head_ = nullptr;  // newest position per 4-byte hash
  // Per position modulo prevMask_ + 1: the older position of the same hash (none at level 1,
  // which follows no chains).
  ChainLink* prev_ = nullptr;
  uint32_t prevMask_ = 0;
  uint32_t* last2_ = nullptr;
  uint32_t* head3_ = nullptr;
  uint32_t pos_ = 0;          // next position to parse
  uint32_t end_ = 0;          // end of the data in buf_
  uint32_t inserted_ = 0;     // positions below this are in the hash chains
  uint32_t streamStart_ = 0;  // first byte of the solid stream still in buf_

  // Decoder state that the symbols depend on, mirrored.
  uint32_t recent_[4] = {};
  uint32_t lastLength_ = 0;

  std::vector<Item> items_;
  // Filter records waiting for their block's first byte to be parsed, by stream position, and
  // the records of the current block's items (first byte, then the rest).
  struct QueuedFilter {
    int64_t at;
    FilterRecord record;
  };
  std::vector<QueuedFilter> queued_;
  std::vector<std::vector<uint8_t>> records_;
  int64_t streamBase_ = -1;  // stream position of buf_[0]
  std::vector<uint32_t> far_;  // indexes of the block's far long matches
  Tables* tables_;
  int literalPrice_ = 8 * 16;  // average literal price of the last block, 1/16 bits

  SymbolCounts counts_;
  uint32_t blockSerial_ = 0;  // blocks written since construction
  Optimal* optimal_ = nullptr;
  struct BitSink;
  BitSink* sink_;
};
