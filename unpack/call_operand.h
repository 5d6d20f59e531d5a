// The x86 filter's rule for one CALL or JMP operand: what the decoder turns operand a, found at
// file offset pos (of the operand, modulo 2^32), into. The encoder stores absolute targets
// within 16 MiB of the file's start, which this maps back to relative ones; it chooses, for every
// operand, a form that this rule maps back to the original.
#pragma once
#include <cstdint>

inline uint32_t DecodeCallOperand(uint32_t a, uint32_t pos) {
  if (a & 0x80000000u) return ((a + pos) & 0x80000000u) ? a : a + 0x1000000;
  return a < 0x1000000 ? a - pos : a;
}
