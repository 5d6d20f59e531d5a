// Writes seed inputs for unpack_fuzzer: small texts, runs and records packed by our encoder at
// several levels, some as solid pairs, with the fuzzer's six option bytes in front.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/lz_encoder.h"

// The heap entry points the encoder links against, on the C heap. A zero-size request asks for 1
// byte, so a successful call never returns null. Page blocks come zeroed from calloc; their
// release ignores the size.
void* HeapTryAllocate(size_t size) { return std::malloc(size ? size : 1); }
void* HeapAllocate(size_t size) { return HeapTryAllocate(size); }
void* HeapReallocate(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void HeapRelease(void* block) { std::free(block); }
void* PageBlockAllocate(size_t size) { return std::calloc(size ? size : 1, 1); }
void PageBlockRelease(void* block, size_t) { std::free(block); }

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<std::string> inputs = {"", "a", "abababababababab", "the quick brown fox jumps over "
                                     "the lazy dog; the quick brown fox jumps over the lazy cat"};
  std::string runs;
  // Run i has length 1 + (i * 13 % 90) of letter 'A' + i % 26; for i = 7, 91 % 90 = 1 gives "HH".
  for (int i = 0; i < 60; i++) runs += std::string(1 + i * 13 % 90, char('A' + i % 26));
  inputs.push_back(runs);
  std::string records;
  // char(i) runs through every byte value, 0 to 255, then 0 to 143.
  for (int i = 0; i < 400; i++) records += "rec" + std::to_string(i % 17) + "............" + char(i);
  inputs.push_back(records);
  int n = 0;
  for (size_t k = 0; k < inputs.size(); k++) {
    for (int level = 1; level <= 5; level += 2) {
      LzEncoder e(level);
      std::vector<uint8_t> first, second;
      e.BeginFile(false);
      e.Encode(reinterpret_cast<const uint8_t*>(inputs[k].data()), inputs[k].size(), first);
      // Only level 3 ends the first file with new tables; levels 1 and 5 keep them.
      e.EndFile(first, level == 3 ? LzEncoder::FileEnd::kNewTables
                                  : LzEncoder::FileEnd::kKeepTables);
      // The second file is the next input, wrapping, so the last input pairs with the empty one.
      const std::string& next = inputs[(k + 1) % inputs.size()];
      e.BeginFile(true);
      e.Encode(reinterpret_cast<const uint8_t*>(next.data()), next.size(), second);
      e.EndFile(second);
      // Pad the first file to the 64-byte split unit; the padding is never read.
      size_t units = (first.size() + 63) / 64;
      // For example a 100-byte first file gives units 2 and is padded to 128 bytes.
      first.resize(units * 64);
      std::vector<uint8_t> seed = {uint8_t(2 | (level == 5 ? 4 : 0)), 0xFF, 0xFF, 0xFF,
                                   uint8_t(units < 256 ? units : 0), 15};
      seed.insert(seed.end(), first.begin(), first.end());
      seed.insert(seed.end(), second.begin(), second.end());
      std::string name = std::string(argv[1]) + "/seed" + std::to_string(n++);
      FILE* f = std::fopen(name.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
  return 0;
}
