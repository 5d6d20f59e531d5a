// The two ways of computing the CRC-32, for the dispatcher and for the tests that compare them.
// The portable path is defined in crc32.cpp, the processor's in crc32_x86.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

// Table method, any processor.
uint32_t Crc32UpdatePortable(uint32_t crc, const uint8_t* data, size_t size);

// Carry-less multiply folding (x86 with PCLMULQDQ and SSE4.1 only; any size, small ones go
// to the table). Below this size the table method is as fast.
constexpr size_t kCrc32ClmulMinSize = 128;
uint32_t Crc32UpdateClmul(uint32_t crc, const uint8_t* data, size_t size);

// The 8 slicing tables; entry i of table 0 is the plain byte table.
const uint32_t (*Crc32Tables())[256];
