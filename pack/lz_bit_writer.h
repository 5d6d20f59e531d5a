// LzBitWriter: writes fields most significant bit first, the bit order of the packed LZ
// format. Whole bytes collect in `bytes`, which the encoder hands on and clears.
#pragma once
#include <cstdint>
#include <vector>

class LzBitWriter {
 public:
  // Appends the low n bits of value (n <= 32).
  void put(uint32_t value, int n) {
    if (n == 0) return;
    acc_ = (acc_ << n) | (value & ((uint64_t(1) << n) - 1));
    count_ += n;
    while (count_ >= 8) {
      count_ -= 8;
      bytes.push_back(static_cast<uint8_t>(acc_ >> count_));
    }
  }
  // Pads with zero bits to the next byte boundary.
  void align() {
    if (count_ & 7) put(0, 8 - (count_ & 7));
  }
  // Bits written since the last byte boundary (0..7).
  int pendingBits() const { return count_; }
  void reset() {
    acc_ = 0;
    count_ = 0;
    bytes.clear();
  }

  std::vector<uint8_t> bytes;

 private:
  uint64_t acc_ = 0;
  int count_ = 0;
};
