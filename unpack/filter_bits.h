// FilterBits: reads filter records and filter byte code as fields of bits, most significant bit
// of each byte first, like BitInput, but over a fixed range of bytes that it never refills.
// Records and byte code may announce more fields than they hold; bits past the end of the range
// read as zeros, so no read ever leaves it, whatever the input.
//
// ReadNumber decodes the variable-length numbers of records and byte code: the top two bits of
// the next 16 choose 4, 8 or 16 bits, 32 bits, or a small negative number (0xFFFFFF00 + 8 bits).
#pragma once
#include <cstddef>
#include <cstdint>

class FilterBits {
 public:
  FilterBits(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  // The 16 bits at the read position, the first in the most significant place.
  uint32_t Peek16() const {
    uint32_t x = (ByteAt(position) << 16) | (ByteAt(position + 1) << 8) | ByteAt(position + 2);
    return (x >> (8 - bit)) & 0xFFFF;
  }
  void SkipBits(int n) {
    bit += n;
    position += static_cast<uint32_t>(bit >> 3);
    bit &= 7;
  }
  // A field of n bits (1..16).
  uint32_t ReadBits(int n) {
    uint32_t v = Peek16() >> (16 - n);
    SkipBits(n);
    return v;
  }
  uint32_t ReadNumber() {
    uint32_t v = Peek16();
    switch (v >> 14) {
      case 0:
        SkipBits(6);
        return (v >> 10) & 0x0F;
      case 1:
        if (v & 0x3C00) {
          SkipBits(10);
          return (v >> 6) & 0xFF;
        }
        SkipBits(14);
        return 0xFFFFFF00u | ((v >> 2) & 0xFF);
      case 2:
        SkipBits(2);
        return ReadBits(16);
      default: {
        SkipBits(2);
        uint32_t high = ReadBits(16);
        return (high << 16) | ReadBits(16);
      }
    }
  }

  uint32_t position = 0;  // byte of the next unread bit; may pass the end
  int bit = 0;            // bits of that byte already read (0..7)

 private:
  uint32_t ByteAt(uint32_t i) const { return i < size_ ? data_[i] : 0; }

  const uint8_t* data_;
  uint32_t size_;
};
