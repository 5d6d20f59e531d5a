// Character conversions that need no system: lead-byte stepping, byte-pair and UTF-8 decoding,
// the printable-ASCII tests and the UTF-16 string routines.
#include "platform/charset.h"

// Zeroed until BuildDbcsTable runs, so all stepping is byte-wise at first.
DbcsInfo DbcsTable = {};

const char* NextChar(const char* p) {
  unsigned char c = static_cast<unsigned char>(*p);
  // Returns one past the terminator.
  if (c == 0) return p + 1;
  if (DbcsTable.utf8) {
    // A UTF-8 lead byte is followed by its continuation bytes; stop at anything else.
    ++p;
    // A stray continuation byte steps only one byte. The terminator is not a continuation byte, so
    // the loop stops there.
    if (c >= 0xC0)
      while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    return p;
  }
  // A lead byte just before the terminator steps one byte, so the terminator is never skipped.
  if (DbcsTable.lead[c] && p[1] != 0) return p + 2;
  return p + 1;
}

const char* FindChar(const char* s, char c) {
  // Byte-wise path for single-byte code pages. The stepping path below skips trail bytes that
  // happen to equal c.
  if (!DbcsTable.multiByte) {
    for (; *s != 0; ++s)
      if (*s == c) return s;
    return nullptr;
  }
  for (; *s != 0; s = NextChar(s))
    if (*s == c) return s;
  return nullptr;
}

const char* FindLastChar(const char* s, char c) {
  const char* found = nullptr;
  if (!DbcsTable.multiByte) {
    for (; *s != 0; ++s)
      if (*s == c) found = s;
    return found;
  }
  for (; *s != 0; s = NextChar(s))
    if (*s == c) found = s;
  return found;
}

const char* OemToAnsiStatic(const char* source) {
  // One buffer shared by all callers: each call overwrites the result of the previous one.
  static char buffer[kNameUnits];
  OemToAnsi(source, buffer, sizeof buffer);
  return buffer;
}

void WideToRaw(const WChar* source, uint8_t* dest, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    WChar c = source[i];
    // Low byte first: 0x00E9 becomes E9 00. The terminator's pair is written before stopping.
    dest[2 * i] = static_cast<uint8_t>(c & 0xFF);
    dest[2 * i + 1] = static_cast<uint8_t>(c >> 8);
    if (c == 0) break;
  }
}

void RawToWide(const uint8_t* source, WChar* dest, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    WChar c = static_cast<WChar>(source[2 * i] | (source[2 * i + 1] << 8));
    dest[i] = c;
    if (c == 0) break;
  }
}

void Utf8ToWide(const char* source, WChar* dest, size_t size) {
  if (size == 0) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  // left counts units still free, with one always kept back for the terminator written at the end.
  size_t left = size - 1;
  while (*s != 0) {
    uint32_t c = *s;
    int more;
    if (c < 0x80) {
      more = 0;
    } else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F;
      more = 1;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F;
      more = 2;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07;
      more = 3;
    } else {
      break;  // stray continuation byte or 11111xxx
    }
    ++s;
    bool complete = true;
    for (int i = 0; i < more; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) {  // also stops at the terminator
        complete = false;
        break;
      }
      // Example: C3 A9 gives c = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
      c = (c << 6) | (*s & 0x3F);
    }
    // A truncated sequence ends the output, as does a full buffer.
    if (!complete || left == 0) break;
    if (c <= 0xFFFF) {
      *dest++ = static_cast<WChar>(c);
      --left;
    } else {
      // Needs two free units. Example: U+1F600 gives 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 =
      // DE00.
      if (left < 2 || c > 0x10FFFF) break;
      *dest++ = static_cast<WChar>(0xD800 + ((c - 0x10000) >> 10));
      *dest++ = static_cast<WChar>(0xDC00 + (c & 0x3FF));
      left -= 2;
    }
  }
  *dest = 0;
}

bool IsPrintableAscii(const char* s) {
  for (; *s != 0; ++s) {
    // Cast to unsigned so bytes at or above 0x80 compare as large rather than negative.
    unsigned char c = static_cast<unsigned char>(*s);
    if (c < 0x20 || c > 0x7F) return false;
  }
  return true;
}

bool IsPrintableAsciiW(const WChar* s) {
  for (; *s != 0; ++s)
    if (*s < 0x20 || *s > 0x7F) return false;
  return true;
}

const WChar* EmptyIfNull(const WChar* s) {
  // Static storage, so the returned pointer stays valid after the call.
  static const WChar empty[1] = {0};
  return s != nullptr ? s : empty;
}

size_t WideLength(const WChar* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

WChar* WideCopy(WChar* dest, const WChar* source) {
  size_t i = 0;
  // The do-while copies the terminator too, so dest must hold WideLength(source) + 1 units.
  do {
    dest[i] = source[i];
  } while (source[i++] != 0);
  return dest;
}

WChar* WideCopyN(WChar* dest, const WChar* source, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    dest[i] = source[i];
    if (source[i] == 0) break;
  }
  return dest;
}

WChar* WideAppend(WChar* dest, const WChar* source) {
  // dest must already be terminated and must have room for both strings.
  WideCopy(dest + WideLength(dest), source);
  return dest;
}

const WChar* WideFindChar(const WChar* s, WChar c) {
  for (; *s != 0; ++s)
    if (*s == c) return s;
  // Searching for 0 returns the terminator's position rather than null.
  return c == 0 ? s : nullptr;
}

const WChar* WideFindLastChar(const WChar* s, WChar c) {
  const WChar* found = nullptr;
  for (; *s != 0; ++s)
    if (*s == c) found = s;
  // Searching for 0 returns the terminator's position; otherwise the last match, or null.
  return c == 0 ? s : found;
}

const WChar* WideFindAny(const WChar* s, const WChar* set) {
  // The terminator is never matched, and an empty set always gives null.
  for (; *s != 0; ++s)
    for (const WChar* t = set; *t != 0; ++t)
      if (*s == *t) return s;
  return nullptr;
}

int WideCompare(const WChar* a, const WChar* b) {
  for (;; ++a, ++b) {
    // Stops at the first differing unit or at a shared terminator.
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

uint32_t WideToNumber(const WChar* s) {
  uint32_t n = 0;
  // "42a" gives 4, then 42, and stops at 'a'; a string without a leading digit gives 0.
  for (; *s >= '0' && *s <= '9'; ++s) n = n * 10 + (*s - '0');
  return n;
}
