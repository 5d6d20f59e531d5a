// ppm_floor: how far PPM decoding is from the floor its memory accesses set. Built and run by
// bench/ppm_floor.sh (by hand, no part of the product build).
//
//   ppm_floor FILE [ORDER [MEMORY_MIB]]
//
// Packs FILE with the PPM encoder, decodes it byte by byte while noting each byte's context and,
// for a context of several symbols, its state array, then replays those addresses over the
// model's own heap with no other work:
//   chain     the context, then its states (the address read from the context): the loads every
//             byte must wait for in turn, whatever the decoder does around them;
//   parallel  the context, with the states loaded beside it (as if their address were known
//             without the context): what a different heap layout could reach;
//   contexts  the contexts alone.
// A load's address depends on the value of the load before it, so the replay cannot run ahead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_read_file.h"
#include "pack/ppm_encoder.h"
#include "unpack/byte_source.h"
#include "unpack/ppm_model.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

enum class Replay { kChain, kParallel, kContexts };

// trace: per decoded symbol its context and its states (0: a single-symbol context).
double Run(const uint8_t* heap, const std::vector<uint32_t>& trace, Replay how, uint64_t& sum) {
  auto start = std::chrono::steady_clock::now();
  uint32_t dep = 0;  // always 0, but the compiler cannot know: it ties each load to the last
  auto load = [&](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, heap + at + dep, 4);
    uint32_t opaque = v;
    asm("" : "+r"(opaque));
    dep = opaque - v;
    sum += v;
  };
  for (size_t i = 0; i < trace.size(); i += 2) {
    uint32_t c = trace[i], s = trace[i + 1];
    load(c);
    if (how == Replay::kChain) {
      load(s != 0 ? s : c);
    } else if (how == Replay::kParallel) {
      uint32_t v;
      std::memcpy(&v, heap + (s != 0 ? s : c), 4);
      sum += v;
    }
  }
  return Seconds(start);
}

// Decodes the stream of data byte by byte; with a trace, notes each symbol's context and states
// (counting the contexts of several symbols in multi). Seconds, or -1 when decoding fails.
double Decode(PpmModel& m, const std::vector<uint8_t>& packed, const std::vector<uint8_t>& data,
              std::vector<uint32_t>* trace, size_t& multi) {
  MemoryByteSource input(packed.data(), packed.size());
  uint8_t escape = 2;
  if (!m.StartBlock(input, escape)) return -1;
  if (trace) trace->reserve(2 * data.size() + 64);
  bool afterEscape = false;
  auto start = std::chrono::steady_clock::now();
  for (size_t done = 0; done < data.size();) {
    if (trace) {
      uint32_t c = m.context;
      uint32_t s = m.NumStats(c) != 1 ? m.Stats(c) : 0;
      trace->push_back(c);
      trace->push_back(s);
      multi += s != 0;
    }
    int b = m.DecodeByte();
    if (b < 0) {
      std::fprintf(stderr, "decoding failed at byte %zu\n", done);
      return -1;
    }
    // After the escape byte the next symbol says what it stands for: here the byte itself.
    if (!afterEscape && b == escape) {
      afterEscape = true;
      continue;
    }
    uint8_t byte = afterEscape ? escape : static_cast<uint8_t>(b);
    afterEscape = false;
    if (byte != data[done]) {
      std::fprintf(stderr, "wrong byte at %zu\n", done);
      return -1;
    }
    done++;
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ppm_floor FILE [ORDER [MEMORY_MIB]]\n");
    return 2;
  }
  std::vector<uint8_t> data;
  if (!ReadWholeFile(argv[1], data)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  int order = argc > 2 ? std::atoi(argv[2]) : 6;
  int memory = argc > 3 ? std::atoi(argv[3]) : 64;
  std::vector<uint8_t> packed;
  {
    PpmEncoder e(order, memory);
    e.BeginFile(false, packed);
    e.Encode(data.data(), data.size(), packed);
    e.EndFile(packed);
  }

  // Once plainly, timed; then again noting the addresses (the trace's stores would slow the
  // first). The model is deterministic, so both runs lay out the heap alike.
  PpmModel plain, traced;
  std::vector<uint32_t> trace;
  size_t multi = 0;
  double decode = Decode(plain, packed, data, nullptr, multi);
  if (decode < 0 || Decode(traced, packed, data, &trace, multi) < 0) return 1;
  size_t symbols = trace.size() / 2;
  const uint8_t* heap = traced.alloc.At(0);
  double n = static_cast<double>(data.size());
  std::printf("%s: %zu bytes, order %d, %d MiB; %zu symbols, %.0f %% in contexts of several\n",
              argv[1], data.size(), order, memory, symbols, 100.0 * multi / symbols);
  std::printf("%-10s %8.1f ns/byte %7.1f MB/s\n", "decode",
              decode * 1e9 / n, n / 1e6 / decode);
  uint64_t sum = 0;
  const struct {
    const char* name;
    Replay how;
  } replays[] = {{"chain", Replay::kChain}, {"parallel", Replay::kParallel},
                 {"contexts", Replay::kContexts}};
  for (const auto& r : replays) {
    double t = Run(heap, trace, r.how, sum);
    std::printf("%-10s %8.1f ns/byte %7.1f MB/s\n", r.name, t * 1e9 / n, n / 1e6 / t);
  }
  return sum == 1 ? 3 : 0;  // uses the sum, so the loads stay
}
