// Code lengths and canonical codes for the encoder's Huffman tables. Lengths are limited to 15
// bits (the decoder's longest code); codes are canonical in the decoder's order: by length,
// then by symbol number, shorter codes taking the smaller values.
#pragma once
#include <cstdint>

// lengths[i] = code length of symbol i (0 for a frequency of 0). A single used symbol gets
// length 1.
void BuildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths);
// codes[i] = the code of symbol i, lengths[i] bits, for lengths from BuildCodeLengths.
void BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);
