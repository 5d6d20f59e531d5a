// libFuzzer target of the LZ decoder. The first six bytes choose how the rest is decoded:
//   byte 0      bit 0: unpack version 36 instead of 29; bit 1: the second file is solid;
//               bit 2: packed bytes arrive in pieces of byte 5 + 1; bit 3: the read after the
//               last byte fails
//   bytes 1..3  output limit per file (little-endian; 0xFFFFFF means no limit)
//   byte 4      where the second file starts, in 64-byte units of the rest (0: one file)
//   byte 5      piece size - 1
// The decoder must end, stay inside its buffers and write at most the limit of each file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "unpack/unpacker.h"

namespace {

class FuzzStream : public UnpackStream {
 public:
  const uint8_t* data = nullptr;
  size_t left = 0;
  size_t piece = SIZE_MAX;
  bool failAtEnd = false;
  uint64_t written = 0;
  int ReadPacked(uint8_t* buffer, int size) override {
    if (size < 0 || size % 16 != 0) std::abort();
    if (left == 0 && failAtEnd) return -1;
    size_t n = left < size_t(size) ? left : size_t(size);
    if (n > piece) n = piece;
    std::memcpy(buffer, data, n);
    data += n;
    left -= n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* bytes, size_t size) override {
    // Touch every byte so that the sanitizer sees reads of the window.
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < size; i++) sink ^= bytes[i];
    written += size;
  }
};

Unpacker* SharedUnpacker(FuzzStream& io) {
  static Unpacker* unpacker = [&io] {
    Unpacker* u = new Unpacker(io);
    u->Init();
    return u;
  }();
  return unpacker;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  static FuzzStream io;
  Unpacker& u = *SharedUnpacker(io);
  int method = (data[0] & 1) ? 36 : 29;
  bool solidSecond = (data[0] & 2) != 0;
  io.piece = (data[0] & 4) ? size_t(data[5]) + 1 : SIZE_MAX;
  io.failAtEnd = (data[0] & 8) != 0;
  uint32_t limit24 = data[1] | (data[2] << 8) | (data[3] << 16);
  uint64_t limit = limit24 == 0xFFFFFF ? UINT64_MAX : limit24;
  const uint8_t* packed = data + 6;
  size_t rest = size - 6;
  size_t split = size_t(data[4]) * 64;
  if (split == 0 || split > rest) split = rest;

  const uint8_t* parts[2] = {packed, packed + split};
  size_t sizes[2] = {split, rest - split};
  for (int i = 0; i < 2; i++) {
    if (i == 1 && sizes[1] == 0) break;
    io.data = parts[i];
    io.left = sizes[i];
    io.written = 0;
    u.SetOutputLimit(limit);
    // The first file of each input starts afresh, so runs do not depend on earlier inputs.
    u.Unpack(method, i == 1 && solidSecond);
    if (io.written > limit) std::abort();
  }
  return 0;
}
