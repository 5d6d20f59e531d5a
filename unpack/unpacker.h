// Unpacker: the decoder of packed data of unpack versions 29 and 36. An LZ77 stream over a
// 4 MiB ring window whose symbols are Huffman-coded with tables sent in the stream; blocks may
// switch to the PPM coder, and records may attach filters to ranges of the output. In a solid
// archive one Unpacker decodes consecutive files as one stream: the window, the match history
// and the code tables carry over from file to file.
//
// Packed bytes come from, and decoded bytes go to, an UnpackStream (the entry's data pipeline);
// the output of each file is clipped to the size given by SetOutputLimit. Damaged input never
// makes the decoder leave its buffers or loop: it yields wrong bytes, which the caller's size
// and checksum checks catch, and it stops at a failed read, the end of the input, an end
// marker or once the output limit is passed.
//
// Two faults are found as such rather than left to the checksum: filters that take more work
// than the stream's output allows (a program re-run without end on tiny blocks), and a pending
// filter whose block can never be whole (decoding would run on through the whole input without
// writing a byte). Either stops decoding and marks the stream damaged; a solid stream stays so
// until its end.
//
// Filter records (main symbol 257, or the PPM escape) attach a filter program to a range of the
// window; the range is run through the filter machine when the window is flushed and its output
// is written in its place (unpacker_filters.cpp). PPM blocks (the PPM flag of a block header)
// are decoded byte by byte by the PpmModel; an escape byte in their output introduces the end of
// the file, a new block header, a filter record or a match copy.
#pragma once
#include <cstdint>

#include "platform/array.h"
#include "unpack/bit_input.h"
#include "unpack/filter_vm.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_tables.h"
#include "unpack/ppm_model.h"
#include "unpack/unpack_stream.h"

// A filter definition (a program sent once and reused by number) or a pending filter (a use of a
// definition on one block of the window, waiting for the block to be decoded).
struct FilterEntry {
  uint32_t blockStart = 0;   // window position of the block (pending filters)
  uint32_t blockLength = 0;  // (pending filters)
  uint32_t execCount = 0;    // definitions: uses so far; pending filters: the copy for this use
  // The block begins past writePos, in the window's next cycle: the next flush skips it.
  bool nextWindow = false;
  FilterProgram program;
};

class Unpacker final : public ByteSource {
 public:
  explicit Unpacker(UnpackStream& io);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Allocates the window (fatal when memory runs out) and resets all state.
  void Init();
  // The unpacked size of the file about to be decoded; bytes beyond it are not written.
  void SetOutputLimit(uint64_t size) { outputLimit = size; }
  // Decodes one file. method is the unpack version (29 and 36 are decoded, anything else is
  // ignored); solid continues the stream of the previous file.
  void Unpack(int method, bool solid);
  // Set when decoding stopped on one of the faults above; cleared where a stream begins.
  bool Damaged() const { return streamDamaged_; }

  // The filter work a stream may spend, in machine steps (FilterVM::steps): a fixed allowance,
  // one full run of a program, and so many steps per byte passed on, the block in hand counted
  // as passed on. Interpreted, our programs take from 1 to about 128 steps a byte (the audio
  // filter); a native routine counts one. Eight times the costliest leaves room for programs
  // less tight than ours, and still bounds a hostile stream to a few microseconds per byte.
  static constexpr uint64_t kFilterWorkBase = vm::kStepBudget;
  static constexpr uint64_t kFilterWorkPerByte = 1024;
  // Steps the stream's filters took so far, and bytes it passed on.
  uint64_t FilterWork() const { return streamFilterWork_; }
  uint64_t StreamOutput() const { return streamWritten_; }

  // ---- shared with the filter and PPM decoders ----
  bool RefillInput();
  // The next whole byte of input, for the PPM range decoder and block header.
  // Refills at the end of the bytes read so far too (a PPM step may take many bytes at once);
  // past the end of the buffer it yields zeros without moving, and the main loop then ends.
  uint8_t ReadByte() override {
    if (input.position > BitInput::kSize - 30 || input.position >= inputEnd) RefillInput();
    if (input.position >= BitInput::kSize) return 0;
    return input.buffer[input.position++];
  }
  void WriteArea(uint32_t from, uint32_t to);
  // Passes bytes on, clipped to the file's size; the written count grows by all of them.
  void WriteOut(const uint8_t* data, uint32_t size);
  // Writes what is decoded, running the filters whose blocks are complete.
  void FlushWindow();

  // ---- filter records ----
  // The record framing of PPM blocks (escape code 3): every byte, the length bytes included,
  // comes from nextByte(), which returns -1 when the model fails.
  template <typename NextByte>
  bool ReadFilterRecordPpm(NextByte nextByte);
  // Parses one record (size bytes after its first byte) and queues its filter; false stops
  // decoding.
  bool AddFilter(uint8_t firstByte, const uint8_t* record, uint32_t size);
  void ResetFilters();
  // Off: byte code of the standard filters is interpreted like any other (tests, benchmarks).
  void RecogniseStandardFilters(bool on) { filterVm_.recogniseStandardFilters = on; }
  // The PPM model (tests read its state).
  PpmModel& Ppm() { return ppm_; }

  uint8_t* window = nullptr;
  uint32_t decodePos = 0;
  uint32_t writePos = 0;
  uint64_t writtenCount = 0;
  uint64_t outputLimit = 0;
  uint8_t ppmEscape = 2;

  BitInput input;
  int inputEnd = 0;
  int inputBorder = 0;

 private:
  enum class BlockMode { kLz, kPpm };

  void ResetState(bool solid);
  // Runs the main loop; false when it ended because the output limit was passed (no final
  // flush then).
  bool DecodeLoop();
  bool ReadCodeTables();
  bool ReadBlockEnd();
  bool ReadFilterRecordLz();
  // Runs a pending filter on the block (length bytes) in machine memory; false when the stream
  // ran out of filter work, which marks it damaged.
  bool RunFilterBlock(FilterEntry& filter, uint32_t length);
  bool StartPpmBlock();
  bool DecodePpmStep();
  void CopyPpmMatch(uint32_t length, uint32_t distance);
  void PushDistance(uint32_t distance) {
    recentDistances_[3] = recentDistances_[2];
    recentDistances_[2] = recentDistances_[1];
    recentDistances_[1] = recentDistances_[0];
    recentDistances_[0] = distance;
  }

  UnpackStream& io_;
  uint32_t recentDistances_[4] = {};
  uint32_t lastDistance_ = 0;
  uint32_t lastLength_ = 0;
  int32_t prevLowDistance_ = 0;
  int32_t lowDistanceRepeats_ = 0;
  bool tablesRead_ = false;
  bool streamDamaged_ = false;
  uint64_t streamFilterWork_ = 0;
  uint64_t streamWritten_ = 0;  // clipped to each file's size, as passed on
  BlockMode blockMode_ = BlockMode::kLz;
  uint8_t previousLengths_[lz::kTableSetSize] = {};

  HuffmanTable mainTable_;
  HuffmanTable distanceTable_;
  HuffmanTable lowDistanceTable_;
  HuffmanTable repeatLengthTable_;
  HuffmanTable lengthCodeTable_;

  // Filter state. Both lists own their entries; a pending filter runs its definition's commands.
  // Empty slots of pendingFilters_ are null.
  Array<FilterEntry*> filterDefs_;
  Array<FilterEntry*> pendingFilters_;
  Array<uint32_t> lastLengths_;   // per filter number, the block length of its last use
  uint32_t lastFilter_ = 0;       // the number used by a record that names none
  uint32_t filterCodeBytes_ = 0;  // byte code held by the definitions
  FilterVM filterVm_;
  Array<uint8_t> recordBytes_;

  PpmModel ppm_;
};

template <typename NextByte>
bool Unpacker::ReadFilterRecordPpm(NextByte nextByte) {
  int firstByte = nextByte();
  if (firstByte < 0) return false;
  uint32_t length = (firstByte & 7) + 1;
  if (length == 7) {
    int b = nextByte();
    if (b < 0) return false;
    length = b + 7;
  } else if (length == 8) {
    int high = nextByte();
    if (high < 0) return false;
    int low = nextByte();
    if (low < 0) return false;
    length = high * 256 + low;
  }
  recordBytes_.Resize(length);
  for (uint32_t i = 0; i < length; i++) {
    int b = nextByte();
    if (b < 0) return false;
    recordBytes_[i] = static_cast<uint8_t>(b);
  }
  return AddFilter(static_cast<uint8_t>(firstByte), recordBytes_.Data(), length);
}
