// Writes seed inputs for filtered_unpack_fuzzer (streams from our encoder and filter stage on
// small x86-like code, sound, images and tables, alone and as solid pairs) and for
// filter_vm_fuzzer (our seven standard-filter programs, recognised and interpreted, on small
// blocks, and each native routine). Usage: make_filter_seeds UNPACK_DIR VM_DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/filter_programs.h"
#include "pack/filter_stage.h"
#include "tests/support/sample_files.h"

void* HeapTryAllocate(size_t size) { return std::malloc(size ? size : 1); }
void* HeapAllocate(size_t size) { return HeapTryAllocate(size); }
void* HeapReallocate(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void HeapRelease(void* block) { std::free(block); }
void* PageBlockAllocate(size_t size) { return std::calloc(size ? size : 1, 1); }
void PageBlockRelease(void* block, size_t) { std::free(block); }

namespace {

using Bytes = std::vector<uint8_t>;

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0;
}

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::vector<Bytes> files = {sample::X86Like(24000, 1), sample::Wav(5000, 2, 16, 2),
                              sample::Wav(9000, 1, 8, 3, 0.05, 0), sample::Bmp(60, 40, 24, 4),
                              sample::Table(2000, 12, 5)};
  int n = 0;
  for (size_t k = 0; k < files.size(); k++) {
    for (int pair = 0; pair < 2; pair++) {
      LzEncoder e(2);
      FilterStage stage(e, FilterMode::kAuto);
      Bytes first, second;
      stage.BeginFile(false, files[k].size());
      stage.Encode(files[k].data(), files[k].size(), first);
      stage.EndFile(first);
      Bytes seed = {static_cast<uint8_t>(pair)};
      if (pair) {
        const Bytes& next = files[(k + 1) % files.size()];
        stage.BeginFile(true, next.size());
        stage.Encode(next.data(), next.size(), second);
        stage.EndFile(second);
        // The fuzzer splits the rest in halves: pad the shorter part.
        size_t half = std::max(first.size(), second.size());
        first.resize(half, 0);
        second.resize(half, 0);
      }
      seed.insert(seed.end(), first.begin(), first.end());
      seed.insert(seed.end(), second.begin(), second.end());
      if (!Write(std::string(argv[1]) + "/seed" + std::to_string(n++), seed)) return 1;
    }
  }

  n = 0;
  for (const StandardFilterInfo& f : kStandardFilters) {
    const Bytes& code = StandardFilterCode(f.type);
    for (int mode = 0; mode < 3; mode++) {
      Bytes block = sample::X86Like(f.type == StandardFilter::UpperCase ? 300 : 2000, 9 + mode);
      FilterRegisters regs = RecordRegisters(f.type, static_cast<uint32_t>(block.size()), 2, 30, 0);
      // mode 0: byte code recognised; 1: interpreted; 2: the native routine directly.
      Bytes seed = {static_cast<uint8_t>(mode == 2 ? static_cast<int>(f.type) : mode == 0 ? 8 : 0)};
      uint32_t r[7] = {0, 0, 0, 0x3C000, static_cast<uint32_t>(block.size()), 0, 0};
      for (int i = 0; i < 7; i++)
        if (regs.mask & (1 << i)) r[i] = regs.values[i];
      for (uint32_t v : r) Put32(seed, v);
      uint32_t codeSize = mode == 2 ? 0 : static_cast<uint32_t>(code.size());
      seed.push_back(static_cast<uint8_t>(codeSize));
      seed.push_back(static_cast<uint8_t>(codeSize >> 8));
      seed.push_back(1);
      seed.push_back(0);
      if (mode != 2) seed.insert(seed.end(), code.begin(), code.end());
      seed.insert(seed.end(), block.begin(), block.end());
      if (!Write(std::string(argv[2]) + "/seed" + std::to_string(n++), seed)) return 1;
    }
  }
  return 0;
}
