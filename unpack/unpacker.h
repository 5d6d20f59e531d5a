// Unpacker: the decoder of packed data of unpack versions 29 and 36. An LZ77 stream over a
// 4 MiB ring window whose symbols are Huffman-coded with tables sent in the stream; blocks may
// switch to the PPM coder, and records may attach filters to ranges of the output. In a solid
// archive one Unpacker decodes consecutive files as one stream: the window, the match history
// and the code tables carry over from file to file.
//
// Packed bytes come from, and decoded bytes go to, an UnpackStream (the entry's data pipeline);
// the output of each file is clipped to the size given by setOutputLimit. Damaged input never
// makes the decoder leave its buffers or loop: it yields wrong bytes, which the caller's size
// and checksum checks catch, and it stops at a failed read, the end of the input, an end
// marker or once the output limit is passed.
//
// Filter records and PPM blocks are framed here (main symbol 257, the PPM flag of a block
// header); their decoders are not part of this build yet, so meeting either ends the file's
// decoding as a data error would.
#pragma once
#include <cstdint>

#include "unpack/bit_input.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_tables.h"
#include "unpack/unpack_stream.h"

class Unpacker {
 public:
  explicit Unpacker(UnpackStream& io);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Allocates the window (fatal when memory runs out) and resets all state.
  void init();
  // The unpacked size of the file about to be decoded; bytes beyond it are not written.
  void setOutputLimit(uint64_t size) { outputLimit = size; }
  // Decodes one file. method is the unpack version (29 and 36 are decoded, anything else is
  // ignored); solid continues the stream of the previous file.
  void unpack(int method, bool solid);

  // ---- shared with the filter and PPM decoders ----
  bool refillInput();
  // The next whole byte of input, for the PPM range decoder and block header.
  uint8_t readByte() {
    if (input.position > BitInput::kSize - 30) refillInput();
    return input.buffer[input.position++];
  }
  void writeArea(uint32_t from, uint32_t to);
  void flushWindow();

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
  enum class BlockMode { Lz, Ppm };

  void resetState(bool solid);
  // Runs the main loop; false when it ended because the output limit was passed (no final
  // flush then).
  bool decodeLoop();
  bool readCodeTables();
  bool readBlockEnd();
  bool readFilterRecordLz();
  bool startPpmBlock();
  bool decodePpmStep();
  void writeOut(const uint8_t* data, uint32_t size);
  void pushDistance(uint32_t distance) {
    recentDistances[3] = recentDistances[2];
    recentDistances[2] = recentDistances[1];
    recentDistances[1] = recentDistances[0];
    recentDistances[0] = distance;
  }

  UnpackStream& io;
  uint32_t recentDistances[4] = {};
  uint32_t lastDistance = 0;
  uint32_t lastLength = 0;
  int32_t prevLowDistance = 0;
  int32_t lowDistanceRepeats = 0;
  bool tablesRead = false;
  BlockMode blockMode = BlockMode::Lz;
  uint8_t previousLengths[lz::kTableSetSize] = {};

  HuffmanTable mainTable;
  HuffmanTable distanceTable;
  HuffmanTable lowDistanceTable;
  HuffmanTable repeatLengthTable;
  HuffmanTable lengthCodeTable;
};
