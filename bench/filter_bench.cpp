// Filter speed on the machine's memory, in MB/s of block: each standard filter's native routine,
// and our E8 program run by the interpreter (what a decoder that does not recognise it pays).
// Blocks of the largest size each filter takes: x86-like code for E8, smooth samples for the
// others.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pack/filter_programs.h"
#include "tests/support/filter_run.h"
#include "tests/support/sample_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BlockFor(StandardFilter type) {
  uint32_t n = StandardFilterDetails(type).sizeLimit - 1;
  Bytes b = type == StandardFilter::kE8Call || type == StandardFilter::kE8E9CallJump
                ? sample::X86Like(n, 1)
                : sample::Wav(n / 4 + 64, 2, 16, 2);
  b.resize(n);
  return b;
}

void RunFilter(benchmark::State& state, StandardFilter type, bool interpret) {
  Bytes block = BlockFor(type);
  FilterVM vm;
  InitTestMachine(vm, !interpret);
  const Bytes& code = StandardFilterCode(type);
  FilterRegisters regs =
      RecordRegisters(type, static_cast<uint32_t>(block.size()), 4, 3 * 1536, 0);
  for (auto _ : state) {
    FilterRunResult r = RunFilterCode(vm, code, block, regs, 0x12345);
    benchmark::DoNotOptimize(r.output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block.size());
}

void Filter_E8Native(benchmark::State& s) { RunFilter(s, StandardFilter::kE8Call, false); }
void Filter_E8Interpreted(benchmark::State& s) { RunFilter(s, StandardFilter::kE8Call, true); }
void Filter_E8E9Native(benchmark::State& s) { RunFilter(s, StandardFilter::kE8E9CallJump, false); }
void Filter_DeltaNative(benchmark::State& s) { RunFilter(s, StandardFilter::kDelta, false); }
void Filter_AudioNative(benchmark::State& s) { RunFilter(s, StandardFilter::kAudio, false); }
void Filter_RgbNative(benchmark::State& s) { RunFilter(s, StandardFilter::kRgbImage, false); }

BENCHMARK(Filter_E8Native)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_E8Interpreted)->Unit(benchmark::kMillisecond);
BENCHMARK(Filter_E8E9Native)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_DeltaNative)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_AudioNative)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_RgbNative)->Unit(benchmark::kMicrosecond);

}  // namespace
