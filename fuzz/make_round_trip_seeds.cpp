// Writes seed inputs for round_trip_fuzzer: each packing it can choose (every method, levels of
// both families, solid and separate files, filters on and off, small and large pieces) on small
// text, code, sound, images and noise. Usage: make_round_trip_seeds DIR
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/sample_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size, uint32_t seed) {
  static const char* kWords[] = {"install", "the", "files", "of", "a", "folder", "and",
                                 "script", "window", "setup", "program", "to"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) {
    const char* w = kWords[rng() % 12];
    b.insert(b.end(), w, w + std::strlen(w));
    b.push_back(rng() % 9 == 0 ? '\n' : ' ');
  }
  b.resize(size);
  return b;
}

Bytes Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  enum { kStore = 0, kLz = 1, kPpm = 2, kAuto = 3, kSolid = 4, kNoFilters = 8 };
  struct Seed {
    uint8_t head[6];  // choice, level, order, heap, pieces, files
    Bytes data;
  };
  const Seed seeds[] = {
      {{kStore, 0, 0, 0, 10, 1}, Text(3000, 1)},
      {{kLz, 0, 0, 0, 0, 0}, sample::X86Like(8000, 2)},
      {{kLz | kSolid, 4, 0, 0, 0x80, 2}, Text(9000, 3)},
      {{kLz | kNoFilters, 3, 0, 0, 3, 0}, sample::Bmp(40, 30, 24, 4)},
      {{kPpm, 0, 4, 0, 0x81, 0}, Text(8000, 5)},
      {{kPpm | kSolid, 0, 62, 0, 50, 1}, Text(6000, 6)},
      {{kAuto | kSolid, 2, 10, 1, 0x90, 1}, sample::Wav(2000, 2, 16, 7)},
      {{kAuto, 1, 4, 0, 127, 0}, Noise(3000, 8)},
  };
  int n = 0;
  for (const Seed& s : seeds) {
    Bytes bytes(s.head, s.head + 6);
    // Cut points between the files: about half of the rest each.
    for (int i = 0; i < s.head[5] % 4; i++) bytes.push_back(static_cast<uint8_t>(100 + 40 * i));
    bytes.insert(bytes.end(), s.data.begin(), s.data.end());
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    if (std::fclose(f) != 0) return 1;
  }
  return 0;
}
