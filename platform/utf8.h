// UTF-8 encoding of one code point: the one form every writer of UTF-8 in the program shares
// (system names on POSIX, names stored in archives, JSON listings). Callers decide what becomes
// of unpaired surrogates before they get here; a surrogate's value is encoded as it is.
#pragma once
#include <cstdint>

// Writes u (at most U+10FFFF) to out, which has room for 4 bytes; returns the bytes written.
inline int EncodeUtf8(uint32_t u, char* out) {
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (u >> 18));
  out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}
