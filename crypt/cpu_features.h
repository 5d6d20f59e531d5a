// Which processor extensions the checksum and cipher code may use. The fast paths in the
// *_x86.cpp files are only called when the processor reports the instructions they need.
// Tests can force the portable code to compare both paths on the same input.
#pragma once

struct CpuFeatures {
  bool sse41 = false;
  bool ssse3 = false;
  bool pclmul = false;  // carry-less multiply (CRC-32 folding)
  bool aesni = false;   // AES round instructions
  bool sha = false;     // SHA-1 / SHA-256 instructions
};

// What the processor reports (all false on other architectures).
const CpuFeatures& DetectedCpuFeatures();

// The features the code may use now: the detected ones, or none while forced portable.
const CpuFeatures& UsableCpuFeatures();

// true: every algorithm takes its portable path until called again with false.
void ForcePortableCrypto(bool force);

// Entry points of the vector code on 32-bit x86 realign the stack: Windows only guarantees
// 4-byte alignment there, and spilled vector registers need 16.
#if defined(__i386__) && defined(__GNUC__)
#define VECTOR_ENTRY __attribute__((force_align_arg_pointer))
#else
#define VECTOR_ENTRY
#endif
