// Writes seed inputs for filtered_unpack_fuzzer (streams from our encoder and filter stage on
// small x86-like code, sound, images and tables, alone and as solid pairs) and for
// filter_vm_fuzzer (our seven standard-filter programs, recognised, interpreted or as the
// native routine, on small blocks). Usage: make_filter_seeds UNPACK_DIR VM_DIR
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pack/filter_programs.h"
#include "pack/filter_stage.h"
#include "tests/support/sample_files.h"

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
  // Small enough for the replay in every test run, large enough for the stage to filter them.
  std::vector<Bytes> files = {sample::X86Like(6000, 1), sample::Wav(1500, 2, 16, 2),
                              sample::Wav(8000, 1, 8, 3, 0.05, 0), sample::Bmp(64, 40, 24, 4),
                              sample::Table(600, 12, 5)};
  for (size_t k = 0; k < files.size(); k++) {
    // Every other seed is a solid pair: this file, then the next.
    const bool pair = k % 2 == 1;
    LzEncoder e(2);
    FilterStage stage(e, FilterMode::kAuto);
    Bytes first, second;
    stage.BeginFile(false, files[k].size());
    stage.Encode(files[k].data(), files[k].size(), first);
    stage.EndFile(first);
    if (!stage.Use().Any()) {
      std::fprintf(stderr, "make_filter_seeds: file %zu got no filter\n", k);
      return 1;
    }
    std::printf("seed%zu: %s\n", k, stage.Use().Describe().c_str());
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
    if (!Write(std::string(argv[1]) + "/seed" + std::to_string(k), seed)) return 1;
  }

  // One seed per standard filter, the three ways of running it in turn.
  int n = 0;
  for (const StandardFilterInfo& f : kStandardFilters) {
    const Bytes& code = StandardFilterCode(f.type);
    // 0: byte code recognised; 1: interpreted; 2: the native routine directly.
    const int mode = n % 3;
    Bytes block = sample::X86Like(f.type == StandardFilter::kUpperCase ? 200 : 600, 9 + n);
    FilterRegisters regs = RecordRegisters(f.type, static_cast<uint32_t>(block.size()), 2, 30, 0);
    Bytes seed = {static_cast<uint8_t>(mode == 2 ? static_cast<int>(f.type) : mode == 0 ? 8 : 0)};
    uint32_t r[7] = {0, 0, 0, 0x3C000, static_cast<uint32_t>(block.size()), 0, 0};
    for (int i = 0; i < 7; i++)
      if (regs.mask & (1 << i)) r[i] = regs.values[i];
    for (uint32_t v : r) Put32(seed, v);
    uint32_t codeSize = mode == 2 ? 0 : static_cast<uint32_t>(code.size());
    seed.push_back(static_cast<uint8_t>(codeSize));
    seed.push_back(static_cast<uint8_t>(codeSize >> 8));
    seed.push_back(1);  // two runs
    seed.push_back(0);
    if (mode != 2) seed.insert(seed.end(), code.begin(), code.end());
    seed.insert(seed.end(), block.begin(), block.end());
    if (!Write(std::string(argv[2]) + "/seed" + std::to_string(n++), seed)) return 1;
  }
  return 0;
}
