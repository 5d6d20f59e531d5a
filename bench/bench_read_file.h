// The bench tools' input: a whole file read into memory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

inline bool ReadWholeFile(const char* name, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}
