// ByteSource: where the PPM range decoder takes its input, one whole byte at a time. The model
// knows nothing of the LZ decoder that feeds it in an archive (its input buffer is one source);
// tests and tools decode from memory.
#pragma once
#include <cstddef>
#include <cstdint>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte; zeros once the input is exhausted.
  virtual uint8_t ReadByte() = 0;
};

// Bytes in memory.
class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : next_(data), end_(data + size) {}
  uint8_t ReadByte() override { return next_ < end_ ? *next_++ : 0; }

 private:
  const uint8_t* next_;
  const uint8_t* end_;
};
