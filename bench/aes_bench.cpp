// AES-128-CBC decryption throughput, in place on a 4 MiB buffer, next to OpenSSL's EVP
// aes-128-cbc decryption of the same buffer.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "bench/bench_pairs.h"
#include "crypt/aes.h"
#include "crypt/cpu_features.h"

namespace {

// 4 MiB is 4194304 bytes, a whole number of 16-byte blocks, so CBC decryption needs no padding.
constexpr size_t kBufferSize = 4u << 20;
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Deterministic filler from a linear congruential generator. Each byte takes bits 23 to 30 of the
// seed.
std::vector<uint8_t> MakeBuffer() {
  std::vector<uint8_t> bytes(kBufferSize);
  uint32_t seed = 5;
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 23);
  }
  return bytes;
}

void Decrypt(benchmark::State& state) {
  std::vector<uint8_t> buffer = MakeBuffer();
  AesDecryptor decryptor;
  for (auto _ : state) {
    // Reinitialised each iteration so every pass starts from the same key and IV. The buffer is
    // not restored, so later passes decrypt the previous pass's output.
    decryptor.AesInit(kAesModeDecrypt, kKey, kIv);
    decryptor.AesDecryptBlocks(buffer.data(), static_cast<int32_t>(buffer.size()));
    // Keeps the compiler from dropping the in-place writes.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}

void AesCbcDecrypt_Kelvox(benchmark::State& state) { Decrypt(state); }

void AesCbcDecrypt_KelvoxPortable(benchmark::State& state) {
  // The portable path is forced only around this benchmark and switched back off, so the other
  // benchmarks use the processor's fast path.
  ForcePortableCrypto(true);
  Decrypt(state);
  ForcePortableCrypto(false);
}

void AesCbcDecrypt_OpenSsl(benchmark::State& state) {
  std::vector<uint8_t> buffer = MakeBuffer();
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, kKey, kIv);
    // With padding disabled, EVP_DecryptUpdate writes every block instead of holding back the last
    // one for padding removal.
    EVP_CIPHER_CTX_set_padding(context, 0);
    int written = 0;
    EVP_DecryptUpdate(context, buffer.data(), &written, buffer.data(),
                      static_cast<int>(buffer.size()));
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}

BENCHMARK(AesCbcDecrypt_Kelvox)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(AesCbcDecrypt_KelvoxPortable)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(AesCbcDecrypt_OpenSsl)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Runs before main as a static initialiser. Target 0.0 means the portable pair is printed for
// information only.
const bool registered = [] {
  AddBenchPair({"AES-128-CBC decrypt (4 MiB)", "AesCbcDecrypt_Kelvox", "AesCbcDecrypt_OpenSsl",
                true, 0.5});
  AddBenchPair({"AES-128-CBC decrypt portable", "AesCbcDecrypt_KelvoxPortable",
                "AesCbcDecrypt_OpenSsl", true, 0.0});
  return true;
}();

}  // namespace
