// FilterStage: chooses filters for a file's data and passes the data on to the LZ encoder,
// transformed where a filter pays, with the records the decoder needs to undo it.
//
// The file is cut into blocks as its first bytes suggest: the samples of an uncompressed WAV and
// the pixels of a BMP (header fields give channels, bits, width and pixel size) in blocks of
// whole frames or rows, everything else in blocks of the call filter's size. Each block gets
// the filter that suits it, or none:
//   - x86 code (executables by their header, any file by its share of near CALL/JMP opcodes):
//     E8, or E8E9 where jumps are common too;
//   - sound and images: Audio, Delta (per sample byte, or per row for images) or RgbImage,
//     whichever leaves the least order-0 entropy, if any beats the raw bytes;
//   - other blocks whose bytes vary smoothly at a fixed record width: Delta with that width.
// Filter numbers are given in the order of first use and, like the decoder's definitions, live
// as long as the solid stream.
//
// Use per file, as for the encoder: BeginFile, Encode with the file's bytes in order, EndFile.
// At most one block is held back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pack/filter_detect.h"
#include "pack/lz_encoder.h"
#include "unpack/standard_filters.h"

enum class FilterMode { kNone, kAuto };

// The filters used for one file: blocks per standard filter type.
struct FilterUse {
  uint32_t blocks[8] = {};
  bool Any() const;
  // "E8E9 x3, Delta x12"; empty when none.
  std::string Describe() const;
  void Add(const FilterUse& other);
};

class FilterStage {
 public:
  FilterStage(LzEncoder& encoder, FilterMode mode);

  // fileSize: the file's length (WAV and BMP regions are clipped to it).
  void BeginFile(bool solidContinue, uint64_t fileSize);
  void Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  void EndFile(std::vector<uint8_t>& out, LzEncoder::FileEnd end = LzEncoder::FileEnd::kAuto);
  // Inside a file, before another coder takes over: codes all bytes passed so far and ends the
  // encoder's segment. Pass then takes note of the bytes the other coder codes: they move the
  // file offsets the call filter converts with, and the file's head still tells its layout.
  void EndSegment(std::vector<uint8_t>& out);
  void Pass(const uint8_t* data, size_t size);
  const FilterUse& Use() const { return use_; }

 private:
  void Drain(bool final, std::vector<uint8_t>& out);
  uint64_t NextBlockSize() const;
  void ProcessBlock(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out);
  bool TryMedia(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out);
  bool TryCalls(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out);
  bool TryTable(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out);
  void Send(StandardFilter type, const FilterRegisters& regs, const uint8_t* data, uint32_t size,
            std::vector<uint8_t>& out);

  LzEncoder& encoder_;
  FilterMode mode_;
  FilterUse use_;

  // The file.
  uint64_t fileSize_ = 0;
  uint64_t offset_ = 0;  // file offset of the next block
  bool decided_ = false;
  FileLayout layout_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> work_;  // a transformed block
  std::vector<uint8_t> best_;

  // The decoder's filter state, mirrored over the solid stream.
  std::vector<StandardFilter> defined_;  // by filter number
  std::vector<uint32_t> lastLength_;
  int lastNumber_ = -1;
};
