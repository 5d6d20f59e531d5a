// LzBitWriter: writes fields most significant bit first, the bit order of the packed LZ
// format. Whole bytes collect in `bytes`, which the encoder hands on and clears; up to 31 bits
// wait in an accumulator until they make four bytes, or until Align() writes them out.
#pragma once
#include <cstdint>
#include <vector>

class LzBitWriter {
 public:
  // Appends the low n bits of value (n <= 32).
  void Put(uint32_t value, int n) {
    acc_ = (acc_ << n) | (value & ((uint64_t(1) << n) - 1));
    count_ += n;
    if (count_ >= 32) {
      count_ -= 32;
      uint32_t w = static_cast<uint32_t>(acc_ >> count_);
      bytes.push_back(static_cast<uint8_t>(w >> 24));
      bytes.push_back(static_cast<uint8_t>(w >> 16));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
      bytes.push_back(static_cast<uint8_t>(w));
    }
  }
  // Pads with zero bits to the next byte boundary; every bit written is in `bytes` then.
  void Align() {
    if (count_ & 7) Put(0, 8 - (count_ & 7));
    while (count_ >= 8) {
      count_ -= 8;
      bytes.push_back(static_cast<uint8_t>(acc_ >> count_));
    }
  }
  // Bits written but not yet in `bytes` (0..31).
  int PendingBits() const { return count_; }
  void Reset() {
    acc_ = 0;
    count_ = 0;
    bytes.clear();
  }

  std::vector<uint8_t> bytes;

 private:
  uint64_t acc_ = 0;
  int count_ = 0;
};
