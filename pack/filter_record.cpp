// Filter records: the flags byte, the fields in their order, the LZ framing.
#include "pack/filter_record.h"

#include "pack/filter_assembler.h"
#include "pack/lz_bit_writer.h"

// Writes the fields in their fixed order; each optional one sets its flag bit, and the byte code,
// which has no flag, goes in only when code is non-null.
std::vector<uint8_t> FilterRecordBytes(const FilterRecord& r, uint8_t* firstByte) {
  uint8_t flags = 0;
  LzBitWriter w;
  if (r.giveNumber) {
    flags |= 0x80;
    // Value 0 means reset, so number n is sent as n + 1.
    WriteFilterNumber(w, r.reset ? 0 : r.number + 1);
  }
  if (r.startPast258) flags |= 0x40;
  WriteFilterNumber(w, r.startPast258 ? r.blockOffset - 258 : r.blockOffset);
  if (r.giveLength) {
    flags |= 0x20;
    WriteFilterNumber(w, r.blockLength);
  }
  if (r.registers.mask != 0) {
    flags |= 0x10;
    // The 7-bit mask first, then one value for each set bit, R0 up to R6.
    w.Put(r.registers.mask, 7);
    for (int i = 0; i < 7; i++)
      if (r.registers.mask & (1 << i)) WriteFilterNumber(w, r.registers.values[i]);
  }
  if (r.code != nullptr) {
    WriteFilterNumber(w, static_cast<uint32_t>(r.code->size()));
    for (uint8_t b : *r.code) w.Put(b, 8);
  }
  if (!r.globalData.empty()) {
    flags |= 0x08;
    WriteFilterNumber(w, static_cast<uint32_t>(r.globalData.size()));
    for (uint8_t b : r.globalData) w.Put(b, 8);
  }
  // Pads to a whole byte so the framing's size counts whole bytes.
  w.Align();
  *firstByte = flags;
  return w.bytes;
}

void WriteFramedRecord(LzBitWriter& w, uint8_t firstByte, const uint8_t* bytes, uint32_t size) {
  // Flags use bits 3 to 7 only, leaving the low three free: size 4 sends 3; size 100 sends 6, then
  // 93; size 300 sends 7, then 300 in 16 bits.
  if (size >= 1 && size <= 6) {
    w.Put(firstByte | (size - 1), 8);
  } else if (size >= 7 && size < 7 + 256) {
    w.Put(firstByte | 6, 8);
    w.Put(size - 7, 8);
  } else {
    w.Put(firstByte | 7, 8);
    w.Put(size, 16);
  }
  for (uint32_t i = 0; i < size; i++) w.Put(bytes[i], 8);
}

void WriteFilterRecord(LzBitWriter& w, const FilterRecord& record) {
  uint8_t flags;
  std::vector<uint8_t> bytes = FilterRecordBytes(record, &flags);
  WriteFramedRecord(w, flags, bytes.data(), static_cast<uint32_t>(bytes.size()));
}
