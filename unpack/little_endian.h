// 32-bit words in little-endian order at any address, whatever the host's order: the filter
// machine's memory and the operands the standard filters rewrite are laid out so, and the
// encoder's transforms write them the same way.
#pragma once
#include <cstdint>

inline uint32_t Load32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
