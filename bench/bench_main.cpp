// Benchmark program: runs every registered benchmark with the console reporter, remembers the
// time per iteration of each, and prints a summary of our code against its reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_pairs.h"

namespace {

std::vector<BenchPair>& Pairs() {
  static std::vector<BenchPair> pairs;
  return pairs;
}

struct Measured {
  double seconds = 0;         // real time per iteration
  double cpuSeconds = 0;      // processor time per iteration (steadier on a shared machine)
  double bytesPerSecond = 0;  // 0 when the benchmark sets no byte count
};

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      Measured m;
      m.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      m.cpuSeconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) m.bytesPerSecond = bytes->second;
      results[run.benchmark_name()] = m;
    }
  }
  std::map<std::string, Measured> results;
};

// A benchmark's full name is its registered name, maybe followed by "/" and its options.
const Measured* Find(const RecordingReporter& reporter, const std::string& name) {
  for (const auto& entry : reporter.results)
    if (entry.first == name || entry.first.rfind(name + "/", 0) == 0) return &entry.second;
  return nullptr;
}

const char* Verdict(char* text, size_t size, const BenchPair& pair, bool met) {
  if (pair.target > 0)
    snprintf(text, size, "target %s %.1fx %s", pair.throughput ? ">=" : "<=", pair.target,
             met ? "OK" : "MISSED");
  return text;
}

}  // namespace

void AddBenchPair(const BenchPair& pair) { Pairs().push_back(pair); }

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  printf("\n==== Kelvox against the references (same run; ratio by real time) ====\n");
  for (const BenchPair& pair : Pairs()) {
    const Measured* ours = Find(reporter, pair.ours);
    const Measured* reference = Find(reporter, pair.reference);
    if (ours == nullptr || reference == nullptr) continue;
    char verdict[48] = "(for information)";
    if (pair.throughput) {
      double ratio = reference->seconds / ours->seconds;
      double cpuRatio = reference->cpuSeconds / ours->cpuSeconds;
      printf("%-30s ours %6.2f GB/s  reference %6.2f GB/s  ratio %.2fx (cpu time %.2fx)"
             "  %s\n",
             pair.title, ours->bytesPerSecond / 1e9, reference->bytesPerSecond / 1e9, ratio,
             cpuRatio, Verdict(verdict, sizeof verdict, pair, ratio >= pair.target));
    } else {
      double ratio = ours->seconds / reference->seconds;
      double cpuRatio = ours->cpuSeconds / reference->cpuSeconds;
      printf("%-30s ours %6.2f ms    reference %6.2f ms    ratio %.2fx (cpu time %.2fx)"
             "  %s\n",
             pair.title, ours->seconds * 1e3, reference->seconds * 1e3, ratio, cpuRatio,
             Verdict(verdict, sizeof verdict, pair, ratio <= pair.target));
    }
  }
  return 0;
}
