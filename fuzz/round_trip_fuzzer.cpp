// libFuzzer target of the encoders through the archive writer's packer: encode, decode,
// compare. The leading bytes choose the packing; the rest is the data, cut into files.
//   byte 0: bits 0-1 the method (store, LZ, PPM, auto), bit 2 solid, bit 3 no filters
//   byte 1: the level (1..5)
//   byte 2: the PPM order (2..64), byte 3: the PPM heap (1..4 MiB)
//   byte 4: the piece sizes the data is passed in (1..256 bytes, or 4 KiB and more)
//   byte 5: the number of files (1..4); bytes 6.. the data, cut into that many files at
//           sizes taken from the data's first bytes
// Each file must decode to its bytes, with the CRC and size the entry claims, in one stream
// when solid; and passing the same data in other pieces (whole, and bytes one by one up to a
// limit) must give the same packed bytes: the stream cannot depend on how reads fall.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypt/crc32.h"
#include "pack/entry_packer.h"
#include "unpack/unpacker.h"

namespace {

[[noreturn]] void Fail(int line) {
  std::fprintf(stderr, "round trip: check at line %d failed\n", line);
  std::abort();
}

using Bytes = std::vector<uint8_t>;

struct Choice {
  PackMethod method;
  int level;
  bool solid;
  bool filters;
  int order;
  int memory;
};

struct Packed {
  Bytes data;
  PackedEntry entry;
};

// Packs the files with one packer (one stream when solid), the data passed in pieces of piece
// bytes (0: whole).
std::vector<Packed> PackAll(const Choice& c, const std::vector<Bytes>& files, size_t piece) {
  EntryPacker p(c.method, c.level, c.solid, "");
  p.SetFilterMode(c.filters ? FilterMode::kAuto : FilterMode::kNone);
  p.SetPpmOptions(c.order, c.memory);
  std::vector<Packed> out;
  for (const Bytes& f : files) {
    Packed one;
    auto take = [&one](PackedBytes b) { one.data.insert(one.data.end(), b.data, b.data + b.size); };
    auto feed = [&]() {
      size_t step = piece ? piece : f.size() + 1;
      for (size_t at = 0; at < f.size(); at += step)
        take(p.Add(f.data() + at, std::min(step, f.size() - at)));
      take(p.End());
    };
    p.Begin(f.size());
    feed();
    if (p.StoreInstead()) {
      if (c.solid) Fail(__LINE__);  // a solid stream is never given up
      one.data.clear();
      p.BeginStored();
      feed();
    }
    one.entry = p.Entry();
    out.push_back(std::move(one));
  }
  return out;
}

class Stream : public UnpackStream {
 public:
  const Bytes* in = nullptr;
  size_t at = 0;
  Bytes out;
  int ReadPacked(uint8_t* buffer, int size) override {
    size_t n = std::min(in->size() - at, static_cast<size_t>(size));
    std::memcpy(buffer, in->data() + at, n);
    at += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* data, size_t size) override {
    out.insert(out.end(), data, data + size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > (1 << 16)) return 0;
  static const PackMethod kMethods[] = {PackMethod::kStore, PackMethod::kLz, PackMethod::kPpm,
                                        PackMethod::kAuto};
  Choice c;
  c.method = kMethods[data[0] & 3];
  c.solid = (data[0] & 4) != 0;
  c.filters = (data[0] & 8) == 0;
  c.level = 1 + data[1] % 5;
  c.order = 2 + data[2] % 63;
  c.memory = 1 + data[3] % 4;
  const size_t piece = data[4] < 0x80 ? 1 + (data[4] & 0x7F) * 2 : size_t(data[4] - 0x7F) << 12;
  const size_t count = 1 + data[5] % 4;
  data += 6;
  size -= 6;

  // Cut the data into files: the first count - 1 bytes give each file's share of the rest.
  std::vector<Bytes> files;
  size_t cuts = std::min(count - 1, size);
  const uint8_t* rest = data + cuts;
  size_t left = size - cuts;
  for (size_t i = 0; i < count; i++) {
    size_t n = i + 1 < count ? (i < cuts ? left * data[i] / 256 : 0) : left;
    files.emplace_back(rest, rest + n);
    rest += n;
    left -= n;
  }

  std::vector<Packed> packed = PackAll(c, files, piece);
  Stream io;
  Unpacker u(io);
  u.Init();
  for (size_t i = 0; i < files.size(); i++) {
    const PackedEntry& e = packed[i].entry;
    if (e.unpackedSize != files[i].size()) Fail(__LINE__);
    if (e.dataCrc != ~Crc32Update(0xFFFFFFFFu, files[i].data(), files[i].size())) Fail(__LINE__);
    if (e.packedSize != packed[i].data.size()) Fail(__LINE__);
    if (e.method == kMethodStored) {
      if (packed[i].data != files[i]) Fail(__LINE__);
      continue;
    }
    io.in = &packed[i].data;
    io.at = 0;
    io.out.clear();
    u.SetOutputLimit(files[i].size());
    u.Unpack(e.versionNeeded, (e.flags & kFileSolid) != 0);
    if (io.out != files[i]) Fail(__LINE__);
  }

  // Other pieces, the same stream.
  const size_t others[] = {0, 1};
  for (size_t other : others) {
    if (other == piece || (other == 1 && size > 4096)) continue;
    std::vector<Packed> again = PackAll(c, files, other);
    for (size_t i = 0; i < files.size(); i++)
      if (again[i].data != packed[i].data) Fail(__LINE__);
  }
  return 0;
}
