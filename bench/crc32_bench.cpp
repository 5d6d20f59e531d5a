// CRC-32 throughput on one 256 MiB buffer: our update (fast path as the processor allows, and
// the forced portable path) next to zlib's crc32.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "bench/bench_pairs.h"
#include "crypt/cpu_features.h"
#include "crypt/crc32.h"

namespace {

// 256 MiB is 268435456 bytes, which still fits zlib's 32-bit uInt length in one call.
constexpr size_t kBufferSize = 256u << 20;

// Generated once in a function-local static and shared by all three benchmarks, so the filling is
// never timed.
const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> bytes(kBufferSize);
    uint32_t seed = 1;
    for (auto& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 23);
    }
    return bytes;
  }();
  return buffer;
}

void Crc32_Kelvox(benchmark::State& state) {
  const auto& buffer = Buffer();
  for (auto _ : state) {
    // Starting from 0xFFFFFFFF and complementing the result gives the same value as zlib's crc32
    // with an initial 0.
    uint32_t crc = ~Crc32Update(0xFFFFFFFFu, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}

void Crc32_KelvoxPortable(benchmark::State& state) {
  const auto& buffer = Buffer();
  // Only this benchmark runs on the forced portable path; it is switched off again before
  // returning.
  ForcePortableCrypto(true);
  for (auto _ : state) {
    uint32_t crc = ~Crc32Update(0xFFFFFFFFu, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(crc);
  }
  ForcePortableCrypto(false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}

void Crc32_Zlib(benchmark::State& state) {
  const auto& buffer = Buffer();
  for (auto _ : state) {
    uLong crc = crc32(0L, buffer.data(), static_cast<uInt>(buffer.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}

BENCHMARK(Crc32_Kelvox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Crc32_KelvoxPortable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Crc32_Zlib)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool registered = [] {
  // Throughput pair: the ratio is zlib's time over ours, and it must be at least 1.0.
  AddBenchPair({"CRC-32 (256 MiB)", "Crc32_Kelvox", "Crc32_Zlib", true, 1.0});
  AddBenchPair({"CRC-32 portable (256 MiB)", "Crc32_KelvoxPortable", "Crc32_Zlib", true, 0.0});
  return true;
}();

}  // namespace
