// The standard filters: seven filter programs common enough that the decoder recognises their
// byte code (by its length and CRC-32) and runs a native routine in its place. A routine works
// on the filter machine's memory and registers as the program would: the block at address 0,
// its length in R4, parameters in R0 and R1, the written count in R6, and the output range in
// the global words at 0x3C020 (position) and 0x3C01C (size), which start as 0 and the block
// length, so that a routine that sets neither filters the block in place.
#pragma once
#include <cstdint>

enum class StandardFilter : uint8_t {
  kNone = 0,
  kE8Call = 1,        // x86 CALL targets, relative <-> absolute
  kE8E9CallJump = 2,  // the same for CALL and JMP
  kIa64Branch = 3,    // IA-64 branch targets in 16-byte bundles
  kRgbImage = 4,      // 24-bit pixels predicted from the left, upper and upper-left ones
  kAudio = 5,         // sample bytes by adaptive linear prediction per channel
  kDelta = 6,         // byte differences per channel
  kUpperCase = 7,     // escaped capital letters
};

struct StandardFilterInfo {
  StandardFilter type;
  const char* name;
  uint32_t codeLength;  // of the byte code, check byte included
  uint32_t codeCrc;     // CRC-32 of the byte code
  uint32_t sizeLimit;   // blocks this long or longer are left alone
};
// In the order they are tried.
extern const StandardFilterInfo kStandardFilters[7];
const StandardFilterInfo& StandardFilterDetails(StandardFilter type);  // type != kNone

// The standard filter whose byte code this is, or kNone.
StandardFilter StandardFilterType(const uint8_t* code, uint32_t size);
// Runs the routine of type on machine memory (kMemorySize + spare bytes) with registers R0..R7.
void RunStandardFilter(StandardFilter type, uint8_t* memory, const uint32_t* regs);
