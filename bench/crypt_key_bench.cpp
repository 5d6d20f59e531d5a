// Key derivation time next to a lower bound from the same run: OpenSSL's SHA-1 absorbing the
// same 262144 pairs of updates into one context (no intermediate digests, no key handling).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_pairs.h"
#include "crypt/cpu_features.h"
#include "crypt/crypt_key.h"

namespace {

const char kPassword[] = "Correct horse 8";  // 15 characters: 30 bytes of UTF-16 + 8 of salt
const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// handsOff is passed straight to SetCryptKey; the benchmarks differ only in this value and in the
// portable switch.
void Derive(benchmark::State& state, bool handsOff) {
  AesDecryptor decryptor;
  for (auto _ : state) {
    WipeKeyCache();  // every iteration is a full derivation
    SetCryptKey(decryptor, kPassword, kSalt, handsOff, false);
    // Keeps the derived key live so the derivation is not optimised away.
    benchmark::DoNotOptimize(decryptor.derivedKey);
  }
}

void KeyDerivation_Kelvox(benchmark::State& state) { Derive(state, true); }
void KeyDerivation_KelvoxOverwriting(benchmark::State& state) { Derive(state, false); }
void KeyDerivation_KelvoxPortable(benchmark::State& state) {
  ForcePortableCrypto(true);
  Derive(state, true);
  ForcePortableCrypto(false);
}

void KeyDerivation_OpenSslBound(benchmark::State& state) {
  std::vector<uint8_t> work;
  // Each ASCII character becomes two UTF-16 little-endian bytes: 15 characters give 30 bytes, and
  // with the 8 salt bytes that makes 38.
  for (const char* p = kPassword; *p; p++) work.insert(work.end(), {uint8_t(*p), 0});
  work.insert(work.end(), kSalt, kSalt + 8);
  for (auto _ : state) {
    SHA_CTX context;
    SHA1_Init(&context);
    // 0x40000 is 262144 rounds. Each round is followed by its index as 3 little-endian bytes, so
    // round 0x012345 appends 0x45, 0x23, 0x01.
    for (uint32_t i = 0; i < 0x40000; i++) {
      SHA1_Update(&context, work.data(), work.size());
      uint8_t round[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
      SHA1_Update(&context, round, 3);
    }
    unsigned char digest[20];
    // Only one final digest is taken, which is why this serves as a lower bound for the
    // derivation.
    SHA1_Final(digest, &context);
    benchmark::DoNotOptimize(digest);
  }
}

BENCHMARK(KeyDerivation_Kelvox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeyDerivation_KelvoxOverwriting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeyDerivation_KelvoxPortable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeyDerivation_OpenSslBound)->Unit(benchmark::kMillisecond)->UseRealTime();

// These are time pairs, so the ratio is our time over the bound, and at most 1.5 is allowed.
const bool registered = [] {
  AddBenchPair({"Key derivation (hands-off)", "KeyDerivation_Kelvox", "KeyDerivation_OpenSslBound",
                false, 1.5});
  AddBenchPair({"Key derivation (overwriting)", "KeyDerivation_KelvoxOverwriting",
                "KeyDerivation_OpenSslBound", false, 1.5});
  AddBenchPair({"Key derivation portable", "KeyDerivation_KelvoxPortable",
                "KeyDerivation_OpenSslBound", false, 0.0});
  return true;
}();

}  // namespace
