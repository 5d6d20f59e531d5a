// Forward transforms of the standard filters (see unpack/standard_filters.cpp for the routines
// they are the inverse of).
#include "pack/filter_transforms.h"

#include <cstring>
#include <vector>

namespace {

inline uint32_t Load32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// What the decoder makes of operand a at file offset pos.
uint32_t DecodeCall(uint32_t a, uint32_t pos) {
  if (a & 0x80000000u) return ((a + pos) & 0x80000000u) ? a : a + 0x1000000;
  return a < 0x1000000 ? a - pos : a;
}

inline uint32_t Distance(int a, int b) { return static_cast<uint32_t>(a > b ? a - b : b - a); }

}  // namespace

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
    for (uint32_t a : candidates) {
      if (DecodeCall(a, pos) == x) {
        changes.emplace_back(i, a);
        found = true;
        break;
      }
    }
    if (!found) return false;
    i += 4;
  }
  for (const auto& c : changes) Store32(block + c.first, c.second);
  return true;
}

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
  for (uint64_t i = firstTriple; i + 2 < n; i += 3) {
    plane[i] = static_cast<uint8_t>(in[i] - in[i + 1]);
    plane[i + 2] = static_cast<uint8_t>(in[i + 2] - in[i + 1]);
  }
  uint32_t dst = 0;
  for (uint32_t c = 0; c < 3; c++) {
    int prev = 0;
    for (uint32_t i = c; i < n; i += 3) {
      int predicted = prev;
      if (i >= lineBytes + 3) {
        int above = plane[i - lineBytes];
        int aboveLeft = plane[i - lineBytes - 3];
        uint32_t da = Distance(above, aboveLeft);
        uint32_t db = Distance(prev, aboveLeft);
        uint32_t dc = Distance(prev + above, 2 * aboveLeft);
        if (da <= db && da <= dc) predicted = prev;
        else if (db <= dc) predicted = above;
        else predicted = aboveLeft;
      }
      out[dst++] = static_cast<uint8_t>(predicted - plane[i]);
      prev = plane[i];
    }
  }
}

void EncodeAudio(const uint8_t* in, uint8_t* out, uint32_t n, uint32_t channels) {
  uint32_t dst = 0;
  for (uint32_t c = 0; c < channels && c < n; c++) {
    uint32_t prevByte = 0;
    int32_t prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {};
    uint32_t count = 0;
    for (uint32_t i = c; i < n; i += channels, count++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      uint32_t sum = 8 * prevByte + static_cast<uint32_t>(k1 * d1) +
                     static_cast<uint32_t>(k2 * d2) + static_cast<uint32_t>(k3 * d3);
      uint32_t predicted = (sum >> 3) & 0xFF;
      uint8_t value = in[i];
      uint8_t cur = static_cast<uint8_t>(predicted - value);
      out[dst++] = cur;
      prevDelta = static_cast<int8_t>(value - prevByte);
      prevByte = value;

      int32_t d = static_cast<int8_t>(cur) * 8;
      dif[0] += Distance(d, 0);
      dif[1] += Distance(d, d1);
      dif[2] += Distance(d, -d1);
      dif[3] += Distance(d, d2);
      dif[4] += Distance(d, -d2);
      dif[5] += Distance(d, d3);
      dif[6] += Distance(d, -d3);
      if ((count & 0x1F) == 0) {
        int best = 0;
        for (int k = 1; k < 7; k++)
          if (dif[k] < dif[best]) best = k;
        std::memset(dif, 0, sizeof(dif));
        switch (best) {
          case 1: if (k1 >= -16) k1--; break;
          case 2: if (k1 < 16) k1++; break;
          case 3: if (k2 >= -16) k2--; break;
          case 4: if (k2 < 16) k2++; break;
          case 5: if (k3 >= -16) k3--; break;
          case 6: if (k3 < 16) k3++; break;
          default: break;
        }
      }
    }
  }
}
