// CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320). The update applies no inversion:
// callers start with 0xFFFFFFFF and use the complement of the result.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

// The same update over count zero bytes, in about 64 steps whatever the count (the holes of a
// sparse file are not read).
uint32_t Crc32UpdateZeros(uint32_t crc, uint64_t count);

// Fills the lookup table. The update does it itself on first use; a caller may fill it before
// timed work so that the first update does not pay for it.
void InitCrc32Table();
