// libFuzzer target of the PPM decoder, through the Unpacker so that the escape sequences, block
// switches and filter records of PPM blocks are reached too. The first four bytes choose how the
// rest is decoded:
//   byte 0      bit 0: put a block header in front of the rest (a new model of 1 MiB, the order
//               field from byte 1), so that mutations land in the coded bytes; without it the
//               rest is a whole stream; bit 1: the rest is decoded a second time as a solid
//               continuation of the first (the model carries over)
//   byte 1      order field of that header (its low 5 bits)
//   bytes 2..3  output limit per file (little-endian)
// The decoder must end, stay inside its buffers and write at most the limit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/unpacker.h"

namespace {

class FuzzStream : public UnpackStream {
 public:
  const uint8_t* data = nullptr;
  size_t left = 0;
  uint64_t written = 0;
  int ReadPacked(uint8_t* buffer, int size) override {
    if (size < 0 || size % 16 != 0) std::abort();
    size_t n = left < size_t(size) ? left : size_t(size);
    std::memcpy(buffer, data, n);
    data += n;
    left -= n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* bytes, size_t size) override {
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < size; i++) sink ^= bytes[i];
    written += size;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static FuzzStream io;
  static Unpacker* u = [] {
    Unpacker* unpacker = new Unpacker(io);
    unpacker->Init();
    return unpacker;
  }();
  uint64_t limit = data[2] | (data[3] << 8);
  std::vector<uint8_t> stream;
  if (data[0] & 1) {
    stream.push_back(static_cast<uint8_t>(0xA0 | (data[1] & 0x1F)));
    stream.push_back(0);
  }
  stream.insert(stream.end(), data + 4, data + size);
  int files = (data[0] & 2) ? 2 : 1;
  for (int i = 0; i < files; i++) {
    io.data = stream.data();
    io.left = stream.size();
    io.written = 0;
    u->SetOutputLimit(limit);
    // The first file starts afresh, so runs do not depend on earlier inputs.
    u->Unpack(29, i == 1);
    if (io.written > limit) std::abort();
  }
  return 0;
}
