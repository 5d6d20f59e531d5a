// Test support: synthetic files of the kinds the encoder filters. x86-like code with relative
// CALL and JMP instructions to a fixed set of functions, uncompressed WAV sound and BMP images
// with their headers, and tables of fixed-width records; and text. Deterministic for a seed.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sample {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An ELF-headed file of code: short instruction-like byte runs, calls (E8) and jumps (E9) to
// one of 300 function entry points, as relative 32-bit operands.
inline Bytes X86Like(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  std::vector<uint32_t> functions(300);
  for (auto& f : functions) f = static_cast<uint32_t>(rng() % size);
  static const uint8_t kOps[] = {0x48, 0x89, 0x8B, 0x83, 0xC3, 0x0F, 0x85, 0x74, 0x31, 0xC0,
                                 0x41, 0x5D, 0x55, 0x53, 0x24, 0x08, 0x10, 0x45};
  while (b.size() + 5 < size) {
    for (int k = static_cast<int>(rng() % 12); k > 0; k--) b.push_back(kOps[rng() % 18]);
    b.push_back(rng() % 4 ? 0xE8 : 0xE9);
    uint32_t target = functions[rng() % functions.size()];
    Put32(b, target - static_cast<uint32_t>(b.size() + 4));
  }
  b.resize(size, 0x90);
  return b;
}

// PCM WAV: frames of channels samples of bits (8 or 16), a smooth wave (a tone of step radians
// per sample over a slower one) with noise of +-noise.
inline Bytes Wav(uint32_t frames, uint32_t channels, uint32_t bits, uint32_t seed,
                 double step = 0.01, int noise = 1) {
  std::mt19937 rng(seed);
  uint32_t frameBytes = channels * bits / 8;
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, 36 + frames * frameBytes);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, 22050);
  Put32(b, 22050 * frameBytes);
  Put16(b, frameBytes);
  Put16(b, bits);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  Put32(b, frames * frameBytes);
  for (uint32_t i = 0; i < frames; i++) {
    for (uint32_t c = 0; c < channels; c++) {
      double v = std::sin(i * (step + 0.003 * c)) * 0.6 + std::sin(i * 0.0007) * 0.3;
      int n = static_cast<int>(rng() % (2 * noise + 1)) - noise;
      if (bits == 8) {
        b.push_back(static_cast<uint8_t>(128 + static_cast<int>(v * 120) + n));
      } else {
        Put16(b, static_cast<uint16_t>(static_cast<int16_t>(v * 30000) + n * 40));
      }
    }
  }
  return b;
}

// Bottom-up BMP of bits (24 or 32) per pixel, rows padded to 4 bytes: grey shades (gradients,
// a disc and noise shared by the three colours) with a slight tint.
inline Bytes Bmp(uint32_t width, uint32_t height, uint32_t bits, uint32_t seed) {
  std::mt19937 rng(seed);
  uint32_t line = (width * bits + 31) / 32 * 4;
  Bytes b = {'B', 'M'};
  Put32(b, 54 + line * height);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, width);
  Put32(b, height);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, line * height);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (uint32_t y = 0; y < height; y++) {
    size_t start = b.size();
    for (uint32_t x = 0; x < width; x++) {
      int dx = static_cast<int>(x) - static_cast<int>(width / 2);
      int dy = static_cast<int>(y) - static_cast<int>(height / 2);
      bool disc = dx * dx + dy * dy < static_cast<int>(width * width / 9);
      int grey = static_cast<int>((x + y) * 100 / (width + height)) + (disc ? 90 : 20) +
                 static_cast<int>(rng() % 16);
      b.push_back(static_cast<uint8_t>(grey));
      b.push_back(static_cast<uint8_t>(grey));
      b.push_back(static_cast<uint8_t>(grey + 30));
      if (bits == 32) b.push_back(255);
    }
    while (b.size() - start < line) b.push_back(0);
  }
  return b;
}

// Records of width bytes: a counter, slowly changing measurements and a constant tag.
inline Bytes Table(uint32_t records, uint32_t width, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  uint32_t value = 1000;
  for (uint32_t r = 0; r < records; r++) {
    value += rng() % 7;
    for (uint32_t k = 0; k < width; k++) {
      uint32_t field = k < 4 ? (r >> (8 * k)) : k < 8 ? value >> (8 * (k - 4)) : 0x40 + k;
      b.push_back(static_cast<uint8_t>(field));
    }
  }
  return b;
}

// Text-like bytes: words from a small vocabulary, punctuation and line breaks. Short phrases
// recur as in prose; long repeats are rare.
inline Bytes Words(size_t size, uint32_t seed) {
  static const char* kWords[] = {"the",   "model", "context", "of",     "symbol", "escape",
                                 "range", "coder", "order",   "memory", "heap",   "unit",
                                 "and",   "a",     "to",      "in",     "block",  "file"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) {
    const char* w = kWords[rng() % 18];
    b.insert(b.end(), w, w + std::strlen(w));
    uint32_t r = rng() % 16;
    b.push_back(r == 0 ? '\n' : r == 1 ? '.' : ' ');
  }
  b.resize(size);
  return b;
}

}  // namespace sample
