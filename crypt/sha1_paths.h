// The two SHA-1 compression functions, for the dispatcher and for the tests that compare them.
// Both compress `blocks` consecutive 64-byte blocks; with overwrite each block is left holding
// W[64..79] as little-endian words.
// The portable path is defined in sha1.cpp, the processor's in sha1_x86.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

void Sha1BlocksPortable(uint32_t state[5], uint8_t* data, size_t blocks, bool overwrite);

// x86 with the SHA, SSSE3 and SSE4.1 instructions only.
void Sha1BlocksShaNi(uint32_t state[5], uint8_t* data, size_t blocks, bool overwrite);
