// The encoder's side of the standard filters: transforms whose output the decoder's routines
// turn back into the original block. Each mirrors its routine's order of work exactly (which
// bytes it looks at, which state it carries), so that the decoder recovers every byte.
#pragma once
#include <cstdint>

// x86 CALL (and JMP) operands, relative to the next instruction, become absolute file offsets.
// fileOffset is the block's offset in the file modulo 2^32 (the decoder's written count). False
// when some operand has no encoding the decoder maps back to it (possible only for file offsets
// of 2^31 and more); the block is then left unchanged by the caller.
bool EncodeCalls(uint8_t* block, uint32_t n, uint32_t fileOffset, bool jumps);

// Byte differences per channel; channels bytes interleaved, out gets channel after channel.
void EncodeDelta(const uint8_t* in, uint8_t* out, uint32_t n, uint32_t channels);

// 24-bit pixels: lineBytes (a multiple of 3) between a byte and the one above it; the green byte
// of each triple from firstTriple on is taken from the two others first.
void EncodeRgb(const uint8_t* in, uint8_t* out, uint32_t n, uint32_t lineBytes,
               uint32_t firstTriple);

// Sample bytes by the audio filter's adaptive prediction, per channel.
void EncodeAudio(const uint8_t* in, uint8_t* out, uint32_t n, uint32_t channels);
