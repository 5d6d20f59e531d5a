// Each benchmark of our code has a reference measured in the same run; the pairs and their
// targets are listed here so that the summary can print the ratios.
#pragma once

struct BenchPair {
  const char* title;
  const char* ours;       // benchmark name of our code
  const char* reference;  // benchmark name of the reference
  bool throughput;        // true: ratio is reference time / our time (higher is better)
  double target;          // throughput: at least this; time: at most this; 0: none
};

// Registered by the benchmark files (static initialisers) and read by the summary.
void AddBenchPair(const BenchPair& pair);
