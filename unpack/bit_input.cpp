// BitInput storage: the buffer and its zeroed spare tail live on the process heap.
#include "unpack/bit_input.h"

#include <cstring>

#include "platform/heap.h"

BitInput::BitInput() : buffer(static_cast<uint8_t*>(HeapAllocate(kSize + kSpare))) {
  std::memset(buffer, 0, kSize + kSpare);
}

BitInput::~BitInput() { HeapRelease(buffer); }

void BitInput::SetData(const uint8_t* data, int size) {
  if (size > kSize) size = kSize;
  if (size > 0) std::memcpy(buffer, data, size);
  position = 0;
  bit = 0;
}
