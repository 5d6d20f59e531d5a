// BitInput: reads a byte buffer as a stream of bits, most significant bit of each byte first.
// The LZ decoder refills it from the data pipeline; the filter parsers use their own instances
// over record and byte-code bytes and never refill them.
//
// State: `position` is the byte holding the next unread bit and `bit` (0..7) the number of bits
// of that byte already consumed. The buffer has kSize bytes for data plus a zeroed spare tail
// of kSpare bytes that the refill arithmetic never counts, so that the decoder may peek a few
// bytes past the valid data (it only notices the end after running past it) without leaving
// memory.
#pragma once
#include <cstdint>
#include <cstring>

class BitInput {
 public:
  static constexpr int kSize = 0x8000;
  static constexpr int kSpare = 64;

  BitInput();
  ~BitInput();
  BitInput(const BitInput&) = delete;
  BitInput& operator=(const BitInput&) = delete;

  // The 16 bits that start at (position, bit), the first one in the most significant place.
  uint32_t Peek16() const { return Peek16(buffer, position, bit); }
  // The same on a reader's state held elsewhere (the decoder keeps it in locals while decoding).
  static uint32_t Peek16(const uint8_t* buffer, int position, int bit) {
    uint32_t x;
    std::memcpy(&x, buffer + position, 4);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    x = __builtin_bswap32(x);
#else
    const uint8_t* p = buffer + position;
    x = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
#endif
    return (x << bit) >> 16;
  }
  void SkipBits(int n) {
    bit += n;
    position += bit >> 3;
    bit &= 7;
  }
  // A field of n bits (1..16), most significant bit first.
  uint32_t ReadBits(int n) {
    uint32_t v = Peek16() >> (16 - n);
    SkipBits(n);
    return v;
  }
  // Fills the buffer from bytes (at most kSize) and starts reading at its first bit.
  void SetData(const uint8_t* data, int size);

  int position = 0;
  int bit = 0;
  uint8_t* buffer;
};
