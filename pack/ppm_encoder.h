// PpmEncoder: writes PPM blocks of the packed format. The context model is the decoder's own
// (unpack/ppm_model), driven by the symbols to code instead of the coder's count, with a
// carry-less range encoder that mirrors the decoder's arithmetic step by step.
//
// A block starts at a byte boundary with its header: a flags byte (PPM flag 0x80, 0x20 a new
// model whose order and memory follow, 0x40 a new escape byte), the memory in MiB - 1, the
// escape byte, then the range coder's bytes. Inside the block the escape byte introduces
// sequences: 0 a new block header follows, 2 the end of the file, 3 a filter record, 4 and 5
// match copies, 1 the escape byte as data.
//
// Use per file: BeginFile, Encode with the file's bytes, EndFile. In a solid stream the next
// file continues the model (a block header without reset starts it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/filter_record.h"
#include "unpack/ppm_model.h"

class PpmEncoder {
 public:
  static constexpr int kDefaultOrder = 12;
  static constexpr int kDefaultMemory = 64;  // MiB

  // order 2..64 (above 16 rounded down to 19, 22, ... 64); memory 1..256 MiB.
  PpmEncoder(int order, int memoryMb);
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  // The order the block header can express for a requested one.
  static int CodedOrder(int order);
  int Order() const { return order_; }

  void BeginFile(bool solidContinue, std::vector<uint8_t>& out);
  // ---- streams that change coder inside a file ----
  // A new stream (a file that does not continue a solid one): its first block starts a model
  // and the escape byte is the decoder's default again.
  void NewStream();
  // A block header that continues the model (or starts the stream's first one), after a file
  // end or another coder's block.
  void ContinueBlock(std::vector<uint8_t>& out);
  void Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  void EndFile(std::vector<uint8_t>& out);
  // A filter record for the bytes passed to Encode from now on.
  void AddFilter(const FilterRecord& record, std::vector<uint8_t>& out);

  // ---- the stream's building blocks (tests build every sequence with them) ----
  // A block header; reset starts a new model. newEscape >= 0 announces a new escape byte.
  void StartBlock(bool reset, int newEscape, std::vector<uint8_t>& out);
  // One symbol of the model, as it stands (no escaping).
  void EncodeSymbol(uint8_t symbol, std::vector<uint8_t>& out);
  // Ends the block's range coder: all bytes the decoder reads are out. The decoder's next read
  // is the byte after them.
  void FlushCoder(std::vector<uint8_t>& out);
  // A header with the reset flag and order field 0: the decoder drops its model and the block
  // fails; nothing else follows.
  static void WriteStopHeader(std::vector<uint8_t>& out);
  // Escape and code 0, then the coder's end: a new block header (PPM or LZ tables) follows at
  // the next byte.
  void EndBlock(std::vector<uint8_t>& out);
  // A filter record's framing (escape and code 3 already sent): first byte, size, bytes.
  void EncodeFramedRecord(uint8_t first, const uint8_t* bytes, uint32_t size,
                          std::vector<uint8_t>& out);
  uint8_t Escape() const { return escape_; }
  PpmModel& Model() { return model_; }

 private:
  void Code(std::vector<uint8_t>& out);
  void Normalize(std::vector<uint8_t>& out);

  int order_;
  int memory_;
  bool started_ = false;
  uint8_t escape_ = 2;
  PpmModel model_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};
