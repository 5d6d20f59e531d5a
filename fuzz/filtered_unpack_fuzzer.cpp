// libFuzzer target of the decoder with filters: the input is decoded twice, once with the
// standard filters run natively and once with their byte code interpreted, as one file or as two
// files of one solid stream. Byte 0: bit 0 splits the rest in two halves decoded as a solid
// pair; bits 1..7 are kept for later use. The seeds (make_filter_seeds.cpp) are streams from
// our encoder with every kind of filter record, so that fuzzing starts deep in the records,
// the filtered flush and the filter machine. The decoder must end, stay inside its buffers and
// write at most the output limit plus one filtered block (filtered blocks are written whole),
// and both runs must write the same bytes: a native filter that strays from its program's
// meaning shows here.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "unpack/unpacker.h"

namespace {

class FuzzStream : public UnpackStream {
 public:
  const uint8_t* data = nullptr;
  size_t left = 0;
  uint64_t written = 0;
  std::vector<uint8_t> output;  // every file of the run, one after another
  int ReadPacked(uint8_t* buffer, int size) override {
    size_t n = left < size_t(size) ? left : size_t(size);
    std::memcpy(buffer, data, n);
    data += n;
    left -= n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* bytes, size_t size) override {
    output.insert(output.end(), bytes, bytes + size);
    written += size;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t kLimit = 1 << 20;
  bool pair = (data[0] & 1) != 0;
  const uint8_t* packed = data + 1;
  size_t rest = size - 1;
  size_t split = pair ? rest / 2 : rest;
  std::vector<uint8_t> outputs[2];
  for (bool interpret : {false, true}) {
    FuzzStream io;
    Unpacker u(io);
    u.Init();
    u.RecogniseStandardFilters(!interpret);
    const uint8_t* parts[2] = {packed, packed + split};
    size_t sizes[2] = {split, rest - split};
    for (int i = 0; i < (pair ? 2 : 1); i++) {
      io.data = parts[i];
      io.left = sizes[i];
      io.written = 0;
      u.SetOutputLimit(kLimit);
      u.Unpack(29, i == 1);
      if (io.written > kLimit + 0x40000) std::abort();
    }
    outputs[interpret].swap(io.output);
  }
  if (outputs[0] != outputs[1]) std::abort();
  return 0;
}
