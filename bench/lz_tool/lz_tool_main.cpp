// lz_tool: the benchmark driver of the LZ encoder and decoder, built by bench/lz_bench.sh with
// the plain compiler against the sources (it is no part of the product build).
//
//   lz_tool c LEVEL OUT FILE...    pack the files into OUT (one solid stream when -s is given
//                                  before c: lz_tool -s c ...)
//   lz_tool t IN                   decode every file of IN and discard the bytes
//   lz_tool x IN OUT               decode every file of IN into OUT, one after another
//
// OUT/IN is a private container: file count, then per file its size, packed size, solid flag
// and packed bytes (integers as 8 little-endian bytes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_read_file.h"
#include "pack/lz_encoder.h"
#include "platform/heap.h"
#include "unpack/unpacker.h"

// The tool has no error reporter: the fatal wrappers of the system heap (platform/heap_posix.cpp)
// end the process on failure.
static void* OrExit(void* p) {
  if (!p) { std::fprintf(stderr, "out of memory\n"); std::exit(8); }
  return p;
}
void* HeapAllocate(size_t size) { return OrExit(HeapTryAllocate(size)); }
void* HeapReallocate(void* block, size_t size) {
  return OrExit(block ? HeapTryReallocate(block, size) : HeapTryAllocate(size));
}
void* PageBlockAllocate(size_t size) { return OrExit(PageBlockTryAllocate(size)); }

namespace {

void Put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// Packed bytes straight from the container file, so that decoding holds no more than the
// decoder's own buffers.
class FileStream : public UnpackStream {
 public:
  FILE* in = nullptr;
  uint64_t left = 0;
  FILE* out = nullptr;
  uint64_t written = 0;
  int ReadPacked(uint8_t* buffer, int size) override {
    size_t n = left < uint64_t(size) ? size_t(left) : size_t(size);
    n = std::fread(buffer, 1, n, in);
    left -= n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* data, size_t size) override {
    written += size;
    if (out) std::fwrite(data, 1, size, out);
  }
};

bool Read64(FILE* f, uint64_t* v) {
  uint8_t b[8];
  if (std::fread(b, 1, 8, f) != 8) return false;
  *v = Get64(b);
  return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  bool solid = false;
  int a = 1;
  if (a < argc && std::strcmp(argv[a], "-s") == 0) { solid = true; a++; }
  if (a >= argc) { std::fprintf(stderr, "usage: lz_tool [-s] c LEVEL OUT FILE... | t IN | x IN OUT\n"); return 2; }
  const char* cmd = argv[a++];
  if (std::strcmp(cmd, "c") == 0 && argc - a >= 3) {
    int level = std::atoi(argv[a++]);
    const char* outName = argv[a++];
    std::vector<uint8_t> container;
    Put64(container, static_cast<uint64_t>(argc - a));
    LzEncoder encoder(level);
    uint64_t total = 0;
    double busy = 0;
    for (bool first = true; a < argc; a++, first = false) {
      std::vector<uint8_t> data, packed;
      if (!ReadWholeFile(argv[a], data)) { std::fprintf(stderr, "cannot read %s\n", argv[a]); return 1; }
      auto t0 = std::chrono::steady_clock::now();
      bool continues = solid && !first;
      encoder.BeginFile(continues);
      encoder.Encode(data.data(), data.size(), packed);
      encoder.EndFile(packed);
      busy += Seconds(t0);
      total += data.size();
      Put64(container, data.size());
      Put64(container, packed.size());
      Put64(container, continues ? 1 : 0);
      container.insert(container.end(), packed.begin(), packed.end());
    }
    FILE* f = std::fopen(outName, "wb");
    if (!f || std::fwrite(container.data(), 1, container.size(), f) != container.size()) return 1;
    std::fclose(f);
    std::fprintf(stderr, "packed %llu -> %zu bytes in %.3f s\n", (unsigned long long)total,
                 container.size(), busy);
    return 0;
  }
  if ((std::strcmp(cmd, "t") == 0 && argc - a == 1) || (std::strcmp(cmd, "x") == 0 && argc - a == 2)) {
    FileStream io;
    if (!(io.in = std::fopen(argv[a], "rb"))) return 1;
    if (cmd[0] == 'x' && !(io.out = std::fopen(argv[a + 1], "wb"))) return 1;
    Unpacker unpacker(io);
    unpacker.Init();
    uint64_t count = 0;
    if (!Read64(io.in, &count)) return 1;
    bool ok = true;
    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < count; i++) {
      uint64_t size, packedSize, continues;
      if (!Read64(io.in, &size) || !Read64(io.in, &packedSize) || !Read64(io.in, &continues)) return 1;
      io.left = packedSize;
      uint64_t before = io.written;
      unpacker.SetOutputLimit(size);
      unpacker.Unpack(LzEncoder::kUnpackVersion, continues != 0);
      if (io.written - before != size || io.left != 0) ok = false;
      if (io.left) std::fseek(io.in, long(io.left), SEEK_CUR);
    }
    double busy = Seconds(t0);
    if (io.out) std::fclose(io.out);
    std::fclose(io.in);
    if (!ok) { std::fprintf(stderr, "size mismatch\n"); return 1; }
    std::fprintf(stderr, "unpacked %llu bytes in %.3f s\n", (unsigned long long)io.written, busy);
    return 0;
  }
  std::fprintf(stderr, "bad arguments\n");
  return 2;
}
