#include "report/display_text.h"

#include <cstdio>

#include "platform/paths.h"

void EscapeControlCharacters(const char* text, char* out, size_t size) {
  if (size == 0) return;
  size_t used = 0;
  bool full = false;
  auto put = [&](const char* piece, size_t n) {
    if (used + n >= size) {
      full = true;  // no room for the whole piece: stop before it
      return;
    }
    for (size_t i = 0; i < n; ++i) out[used++] = piece[i];
  };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0 && !full) {
    unsigned char c = *p;
    bool c1 = c == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      unsigned value = c1 ? p[1] : c;
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
      put(escaped, 4);
      p += c1 ? 2 : 1;
    } else {
      put(reinterpret_cast<const char*>(p), 1);
      ++p;
    }
  }
  out[used] = 0;
}

void UseShownSeparators(char* text) {
  for (; *text != 0; ++text)
    if (*text == '\\') *text = kShownSeparator;
}
