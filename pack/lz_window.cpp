// The encoder's window: allocation, appending input and dropping old history.
#include "pack/lz_window.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"

namespace {

constexpr uint32_t kBufSpare = 64;  // the match helpers may load a few bytes past the end

}  // namespace

LzWindow::LzWindow() {
  // Zeroed pages, which the system may back with large pages: far fewer page faults.
  buf = static_cast<uint8_t*>(PageBlockAllocate(kBufSize + kBufSpare));
  Reset();
}

LzWindow::~LzWindow() { PageBlockRelease(buf, kBufSize + kBufSpare); }

void LzWindow::Reset() {
  pos = end = inserted = streamStart = 1;  // position 0 means "none" in the tables
  streamBase = -1;
}

uint32_t LzWindow::Append(const uint8_t* data, size_t size) {
  uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(size, kBufSize - end));
  std::memcpy(buf + end, data, chunk);
  end += chunk;
  return chunk;
}

uint32_t LzWindow::Slide() {
  if (pos < kSlideAt) return 0;
  const uint32_t shift = lz::kWindowSize;
  std::memmove(buf, buf + shift, end - shift);
  pos -= shift;
  streamBase += shift;
  end -= shift;
  inserted -= shift;
  streamStart = streamStart > shift ? streamStart - shift : 1;
  return shift;
}
