// Forward transforms of the standard filters (see unpack/standard_filters.cpp for the routines
// they are the inverse of).
#include "pack/filter_transforms.h"

#include <vector>

#include "unpack/audio_predictor.h"
#include "unpack/call_operand.h"
#include "unpack/little_endian.h"
#include "unpack/pixel_predictor.h"

// Blocks of four bytes or less hold no whole operand and pass unchanged. New operands are gathered
// first and stored only once every opcode has found one, so on false the block is untouched. The
// scan stops where fewer than four bytes follow an opcode.
bool EncodeCalls(uint8_t* block, uint32_t n, uint32_t fileOffset, bool jumps) {
  if (n <= 4) return true;
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  for (uint32_t i = 0; i + 4 < n;) {
    uint8_t b = block[i++];
    if (b != 0xE8 && !(jumps && b == 0xE9)) continue;
    uint32_t pos = i + fileOffset;
    uint32_t x = Load32(block + i);
    // Absolute targets within 16 MiB of the file's start; the other two forms for the rest.
    const uint32_t candidates[3] = {x + pos, x - 0x1000000, x};
    bool found = false;
    // The first candidate that DecodeCallOperand maps back to x is kept, so x + pos is tried
    // first: for x = 0x10 at pos 100 that is 0x74.
    for (uint32_t a : candidates) {
      if (DecodeCallOperand(a, pos) == x) {
        changes.emplace_back(i, a);
        found = true;
        break;
      }
    }
    if (!found) return false;
    // The operand's bytes are skipped, so none of them is taken for an opcode.
    i += 4;
  }
  for (const auto& c : changes) Store32(block + c.first, c.second);
  return true;
}

// Output is planar: channel 0's bytes, then channel 1's, and so on. Each byte is stored as the
// previous byte of its channel minus itself, the first as 0 minus itself: bytes 10, 12 give 246,
// 254.
void EncodeDelta(const uint8_t* in, uint8_t* out, uint32_t n, uint32_t channels) {
  uint32_t dst = 0;
  for (uint32_t c = 0; c < channels && c < n; c++) {
    uint8_t prev = 0;
    for (uint32_t i = c; i < n; i += channels) {
      out[dst++] = static_cast<uint8_t>(prev - in[i]);
      prev = in[i];
    }
  }
}

void EncodeRgb(const uint8_t* in, uint8_t* out, uint32_t n, uint32_t lineBytes,
               uint32_t firstTriple) {
  // What the decoder holds before its green step: green taken from the two others.
  std::vector<uint8_t> plane(in, in + n);
  // Red and blue of each triple from firstTriple on lose the green byte between them; a 64-bit i
  // keeps i + 2 from wrapping.
  for (uint64_t i = firstTriple; i + 2 < n; i += 3) {
    plane[i] = static_cast<uint8_t>(in[i] - in[i + 1]);
    plane[i + 2] = static_cast<uint8_t>(in[i + 2] - in[i + 1]);
  }
  uint32_t dst = 0;
  for (uint32_t c = 0; c < 3; c++) {
    int prev = 0;
    for (uint32_t i = c; i < n; i += 3) {
      int predicted = prev;
      // The bytes above and above-left exist only from the second row on, past its first pixel;
      // before that, the left neighbour alone predicts.
      if (i >= lineBytes + 3) {
        predicted = PredictPixel(prev, plane[i - lineBytes], plane[i - lineBytes - 3]);
      }
      out[dst++] = static_cast<uint8_t>(predicted - plane[i]);
      prev = plane[i];
    }
  }
}

void EncodeAudio(const uint8_t* in, uint8_t* out, uint32_t n, uint32_t channels) {
  uint32_t dst = 0;
  for (uint32_t c = 0; c < channels && c < n; c++) {
    // Each channel starts a fresh predictor, and Update gets the residual too, so its state
    // follows the decoder's.
    AudioPredictor predictor;
    for (uint32_t i = c; i < n; i += channels) {
      uint8_t residual = static_cast<uint8_t>(predictor.Predict() - in[i]);
      out[dst++] = residual;
      predictor.Update(in[i], residual);
    }
  }
}
