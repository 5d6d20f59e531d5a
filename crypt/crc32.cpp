// CRC-32 table method and the choice between it and the carry-less multiply path. The table
// method works in 8-byte steps with eight tables (slicing by 8): each step looks up every byte
// of the step in its own table, which gives the same result as eight byte-at-a-time steps.
#include "crypt/crc32.h"

#include <cstring>

#include "crypt/cpu_features.h"
#include "crypt/crc32_paths.h"

namespace {

uint32_t tables[8][256];

void FillTables() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    tables[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++) {
    for (int t = 1; t < 8; t++) {
      uint32_t prev = tables[t - 1][i];
      tables[t][i] = tables[0][prev & 0xFF] ^ (prev >> 8);
    }
  }
}

inline void EnsureTables() {
  if (tables[0][1] == 0) FillTables();
}

inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void InitCrc32Table() { FillTables(); }

const uint32_t (*Crc32Tables())[256] {
  EnsureTables();
  return tables;
}

uint32_t Crc32UpdatePortable(uint32_t crc, const uint8_t* data, size_t size) {
  EnsureTables();
  const uint32_t(*t)[256] = tables;
  while (size > 0 && (reinterpret_cast<uintptr_t>(data) & 7) != 0) {
    crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    size--;
  }
  while (size >= 8) {
    uint32_t lo = LoadLe32(data) ^ crc;
    uint32_t hi = LoadLe32(data + 4);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    data += 8;
    size -= 8;
  }
  while (size > 0) {
    crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    size--;
  }
  return crc;
}

#if !(defined(__i386__) || defined(__x86_64__))
uint32_t Crc32UpdateClmul(uint32_t crc, const uint8_t* data, size_t size) {
  return Crc32UpdatePortable(crc, data, size);
}
#endif

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (size >= kCrc32ClmulMinSize && UsableCpuFeatures().pclmul)
    return Crc32UpdateClmul(crc, bytes, size);
  return Crc32UpdatePortable(crc, bytes, size);
}

// Zero bytes only shift the register: each bit multiplies it by x modulo the polynomial. In the
// reflected form the top bit stands for x^0, so a register holds a polynomial of degree < 32.
namespace {

uint32_t MultiplyModPolynomial(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return product;
}

}  // namespace

uint32_t Crc32UpdateZeros(uint32_t crc, uint64_t count) {
  // x^(8 count) by squaring: power runs through x^8, x^16, x^32, ...
  uint32_t power = 0x00800000u;  // x^8
  while (count != 0) {
    if (count & 1) crc = MultiplyModPolynomial(power, crc);
    power = MultiplyModPolynomial(power, power);
    count >>= 1;
  }
  return crc;
}
