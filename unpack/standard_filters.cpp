// The native routines of the standard filters and their recognition by byte-code length and
// CRC-32.
//
// Block lengths are signed here, as the programs treat them: a negative length passes the size
// test and then processes nothing. Where a parameter could make a routine reach outside the
// machine's memory or loop for long (a channel count beyond the block, an image line that
// points past the block, a negative first-pixel offset), the routine treats what lies outside
// the block as absent; blocks our encoder writes never get there.
#include "unpack/standard_filters.h"

#include <cstring>

#include "crypt/crc32.h"
#include "unpack/audio_predictor.h"
#include "unpack/call_operand.h"
#include "unpack/filter_vm.h"
#include "unpack/little_endian.h"
#include "unpack/pixel_predictor.h"

const StandardFilterInfo kStandardFilters[7] = {
    {StandardFilter::kE8Call, "E8", 53, 0xAD576887, 0x3C000},
    {StandardFilter::kE8E9CallJump, "E8E9", 57, 0x3CD7E57E, 0x3C000},
    {StandardFilter::kIa64Branch, "IA64", 120, 0x3769893F, 0x3C000},
    {StandardFilter::kDelta, "Delta", 29, 0x0E06077D, 0x1E000},
    {StandardFilter::kRgbImage, "RGB", 149, 0x1C2C5DC8, 0x1E000},
    {StandardFilter::kAudio, "Audio", 216, 0xBC85E701, 0x1E000},
    {StandardFilter::kUpperCase, "UpperCase", 40, 0x46B9C560, 0x1E000},
};

const StandardFilterInfo& StandardFilterDetails(StandardFilter type) {
  for (const StandardFilterInfo& f : kStandardFilters)
    if (f.type == type) return f;
  return kStandardFilters[0];
}

StandardFilter StandardFilterType(const uint8_t* code, uint32_t size) {
  uint32_t crc = ~Crc32Update(0xFFFFFFFFu, code, size);
  for (const StandardFilterInfo& f : kStandardFilters)
    if (f.codeLength == size && f.codeCrc == crc) return f.type;
  return StandardFilter::kNone;
}

namespace {

uint8_t* OutputPosWord(uint8_t* mem) { return mem + vm::kGlobalAddress + vm::kOutputPosWord; }
uint8_t* OutputSizeWord(uint8_t* mem) { return mem + vm::kGlobalAddress + vm::kBlockLengthWord; }

// The next byte from p (before end) that is 0xE8, or also 0xE9; null when there is none.
const uint8_t* FindCallOrJump(const uint8_t* p, const uint8_t* end, bool jumps) {
  if (!jumps) return static_cast<const uint8_t*>(std::memchr(p, 0xE8, end - p));
  // Eight bytes at a time: a byte b qualifies when (b ^ 0xE8) & 0xFE is zero.
  const uint64_t kOnes = 0x0101010101010101ull;
  while (end - p >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    uint64_t y = (x ^ (kOnes * 0xE8)) & (kOnes * 0xFE);
    if ((y - kOnes) & ~y & (kOnes * 0x80)) break;
    p += 8;
  }
  for (; p < end; p++)
    if ((*p & 0xFE) == 0xE8) return p;
  return nullptr;
}

void E8Filter(uint8_t* mem, int32_t n, uint32_t fileOffset, bool jumps) {
  if (n >= 0x3C000 || n <= 4) return;
  // Opcodes are looked for while four bytes follow them; their operand is skipped.
  const uint8_t* end = mem + (n - 4);
  const uint8_t* p = mem;
  while (p < end) {
    const uint8_t* op = FindCallOrJump(p, end, jumps);
    if (op == nullptr) break;
    uint8_t* operand = const_cast<uint8_t*>(op) + 1;
    uint32_t pos = static_cast<uint32_t>(operand - mem) + fileOffset;
    Store32(operand, DecodeCallOperand(Load32(operand), pos));
    p = operand + 4;
  }
}

uint32_t GetBits(const uint8_t* bundle, uint32_t bit, uint32_t width) {
  return (Load32(bundle + bit / 8) >> (bit % 8)) & ((1u << width) - 1);
}
void SetBits(uint8_t* bundle, uint32_t bit, uint32_t width, uint32_t value) {
  uint32_t mask = ((1u << width) - 1) << (bit % 8);
  uint32_t word = Load32(bundle + bit / 8);
  Store32(bundle + bit / 8, (word & ~mask) | ((value << (bit % 8)) & mask));
}

void Ia64Filter(uint8_t* mem, int32_t n, uint32_t writtenCount) {
  if (n >= 0x3C000) return;
  // Which of the three instruction slots hold branches, by template number - 16 (bit s: slot s).
  static const uint8_t kBranchSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  uint32_t bundleNumber = writtenCount >> 4;
  for (int32_t p = 0; p + 21 < n; p += 16, bundleNumber++) {
    int t = (mem[p] & 0x1F) - 16;
    if (t < 0) continue;
    uint32_t slots = kBranchSlots[t];
    for (uint32_t s = 0; s < 3; s++) {
      if (!(slots & (1u << s))) continue;
      uint32_t start = 5 + 41 * s;
      if (GetBits(mem + p, start + 37, 4) != 5) continue;
      uint32_t target = GetBits(mem + p, start + 13, 20);
      SetBits(mem + p, start + 13, 20, (target - bundleNumber) & 0xFFFFF);
    }
  }
}

// Delta with a few channels (sample bytes, pixels): all of them side by side, so that the
// output is written in order. Channel c holds `rows` bytes, one more when c < n % channels.
template <int kChannels>
void DeltaSideBySide(uint8_t* mem, int32_t n, int32_t channels) {
  const int32_t ch = kChannels > 0 ? kChannels : channels;
  const int32_t rows = n / ch, longer = n % ch;
  const uint8_t* in[16];
  uint8_t prev[16] = {};
  for (int32_t c = 0, start = 0; c < ch; c++) {
    in[c] = mem + start;
    start += rows + (c < longer ? 1 : 0);
  }
  uint8_t* out = mem + n;
  for (int32_t k = 0; k < rows; k++, out += ch) {
    for (int32_t c = 0; c < ch; c++) {
      prev[c] = static_cast<uint8_t>(prev[c] - in[c][k]);
      out[c] = prev[c];
    }
  }
  for (int32_t c = 0; c < longer; c++) out[c] = static_cast<uint8_t>(prev[c] - in[c][rows]);
}

void DeltaFilter(uint8_t* mem, int32_t n, int32_t channels) {
  Store32(OutputPosWord(mem), static_cast<uint32_t>(n));
  if (n >= 0x1E000 || n <= 0) return;
  if (channels > n) channels = n;
  if (channels <= 0) return;
  switch (channels) {
    case 1: DeltaSideBySide<1>(mem, n, 1); return;
    case 2: DeltaSideBySide<2>(mem, n, 2); return;
    case 3: DeltaSideBySide<3>(mem, n, 3); return;
    case 4: DeltaSideBySide<4>(mem, n, 4); return;
    default: break;
  }
  if (channels <= 16) {
    DeltaSideBySide<0>(mem, n, channels);
    return;
  }
  uint32_t src = 0;
  for (int32_t c = 0; c < channels; c++) {
    uint8_t prev = 0;
    for (int32_t d = n + c; d < 2 * n; d += channels) {
      prev = static_cast<uint8_t>(prev - mem[src++]);
      mem[d] = prev;
    }
  }
}

void RgbFilter(uint8_t* mem, int32_t n, uint32_t lineParameter, uint32_t firstTriple) {
  Store32(OutputPosWord(mem), static_cast<uint32_t>(n));
  if (n >= 0x1E000 || n <= 0) return;
  uint8_t* out = mem + n;
  const int64_t stride = static_cast<int32_t>(lineParameter - 3);
  uint32_t src = 0;
  for (int32_t c = 0; c < 3; c++) {
    int prev = 0;
    for (int32_t i = c; i < n; i += 3) {
      int64_t up = i - stride;
      int predicted = prev;
      if (up >= 3 && up < n) {
        predicted = PredictPixel(prev, out[up], out[up - 3]);
      }
      prev = (predicted - mem[src++]) & 0xFF;
      out[i] = static_cast<uint8_t>(prev);
    }
  }
  // The green byte of each triple was subtracted from the two others.
  int32_t first = static_cast<int32_t>(firstTriple);
  if (first < 0) return;
  for (int32_t i = first; i < n - 2; i += 3) {
    uint8_t green = out[i + 1];
    out[i] = static_cast<uint8_t>(out[i] + green);
    out[i + 2] = static_cast<uint8_t>(out[i + 2] + green);
  }
}

void AudioFilter(uint8_t* mem, int32_t n, int32_t channels) {
  Store32(OutputPosWord(mem), static_cast<uint32_t>(n));
  if (n >= 0x1E000 || n <= 0) return;
  if (channels > n) channels = n;
  uint8_t* out = mem + n;
  uint32_t src = 0;
  for (int32_t c = 0; c < channels; c++) {
    AudioPredictor predictor;
    for (int32_t i = c; i < n; i += channels) {
      uint8_t residual = mem[src++];
      uint8_t value = static_cast<uint8_t>(predictor.Predict() - residual);
      out[i] = value;
      predictor.Update(value, residual);
    }
  }
}

void UpperCaseFilter(uint8_t* mem, int32_t n) {
  if (n >= 0x1E000) return;
  int32_t src = 0, dst = n;
  while (src < n) {
    uint8_t b = mem[src++];
    if (b == 2) {
      b = mem[src++];  // a final escape takes memory[n], just past the block
      if (b != 2) b = static_cast<uint8_t>(b - 32);
    }
    mem[dst++] = b;
  }
  Store32(OutputSizeWord(mem), static_cast<uint32_t>(dst - n));
  Store32(OutputPosWord(mem), static_cast<uint32_t>(n));
}

}  // namespace

void RunStandardFilter(StandardFilter type, uint8_t* memory, const uint32_t* regs) {
  int32_t n = static_cast<int32_t>(regs[4]);
  switch (type) {
    case StandardFilter::kE8Call:
    case StandardFilter::kE8E9CallJump:
      E8Filter(memory, n, regs[6], type == StandardFilter::kE8E9CallJump);
      break;
    case StandardFilter::kIa64Branch:
      Ia64Filter(memory, n, regs[6]);
      break;
    case StandardFilter::kDelta:
      DeltaFilter(memory, n, static_cast<int32_t>(regs[0]));
      break;
    case StandardFilter::kRgbImage:
      RgbFilter(memory, n, regs[0], regs[1]);
      break;
    case StandardFilter::kAudio:
      AudioFilter(memory, n, static_cast<int32_t>(regs[0]));
      break;
    case StandardFilter::kUpperCase:
      UpperCaseFilter(memory, n);
      break;
    case StandardFilter::kNone:
      break;
  }
}
