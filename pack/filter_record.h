// FilterRecord: the record that attaches a filter to a block of the output, as the LZ stream
// carries it after main symbol 257: a first byte of flags, the length of the rest, and the rest
// as fields of bits (filter number, block offset and length, registers, byte code on a
// definition's first use, extra global data).
#pragma once
#include <cstdint>
#include <vector>

#include "pack/filter_programs.h"

class LzBitWriter;

struct FilterRecord {
  bool giveNumber = true;  // without it the decoder takes the number of the previous record
  uint32_t number = 0;     // filter number: 0, 1, ... in the order of their definitions
  bool reset = false;      // number field 0: the decoder drops every definition (number is 0)
  // The byte code, in the record that defines the number.
  const std::vector<uint8_t>* code = nullptr;
  // Where the block starts, counted from the position of the next decoded byte.
  uint32_t blockOffset = 0;
  bool startPast258 = false;  // the offset is sent as blockOffset - 258
  uint32_t blockLength = 0;
  bool giveLength = true;  // without it the decoder takes the number's previous length
  FilterRegisters registers;
  std::vector<uint8_t> globalData;  // extra global data
};

// The record's first byte, length field and bytes.
void WriteFilterRecord(LzBitWriter& w, const FilterRecord& record);
// The framing of a record's first byte and its size bytes: the low three bits of the first byte
// give sizes 1..6 directly; 6 and 7 announce an 8- or 16-bit size.
void WriteFramedRecord(LzBitWriter& w, uint8_t firstByte, const uint8_t* bytes, uint32_t size);
// The record's bytes after its first byte (the framing's length counts these), and that byte.
std::vector<uint8_t> FilterRecordBytes(const FilterRecord& record, uint8_t* firstByte);
