// Character conversions for POSIX.
//
// Choices made here, where Windows would take its installation's code pages:
// - The narrow ("ANSI") encoding is UTF-8. WideToAnsi and AnsiToWide convert between UTF-8 and
//   UTF-16. Unpaired surrogates are carried as their three-byte forms both ways, so every UTF-16
//   name survives a round trip; an invalid UTF-8 byte becomes U+FFFD.
// - The lead-byte table reports a single-byte code page (no lead bytes, multi-byte flag off):
//   separators, dots, digits and wildcards are ASCII and never occur inside a UTF-8 sequence, so
//   byte-wise stepping finds them correctly. NextChar still steps over whole UTF-8 sequences.
// - The OEM code page of archived narrow names is CP437. OemToAnsi turns every byte into its
//   Unicode character as UTF-8 (lossless); AnsiToOem maps characters that CP437 lacks to '?',
//   as the Windows conversion does with its default character.
// - OemUpper and the case-insensitive comparisons fold ASCII and Latin-1 letters.
#include <cstring>

#include "platform/charset.h"
#include "platform/code_pages.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace {

// CP437 0x80..0xFF; 0x00..0x7F are ASCII.
const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

uint32_t OemToUnicode(uint8_t c) { return c < 0x80 ? c : kCp437High[c - 0x80]; }

int UnicodeToOem(uint32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  for (int i = 0; i < 128; ++i)
    if (kCp437High[i] == u) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 character at *s (not the terminator) and advances *s. Invalid or truncated
// sequences give U+FFFD for their first byte.
uint32_t DecodeUtf8(const unsigned char** s) {
  const unsigned char* p = *s;
  uint32_t c = *p;
  int more = 0;
  uint32_t min = 0;
  if (c < 0x80) {
    *s = p + 1;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    c &= 0x1F, more = 1, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    c &= 0x0F, more = 2, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    c &= 0x07, more = 3, min = 0x10000;
  } else {
    *s = p + 1;
    return 0xFFFD;
  }
  for (int i = 1; i <= more; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      *s = p + 1;
      return 0xFFFD;
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF) {
    *s = p + 1;
    return 0xFFFD;
  }
  *s = p + 1 + more;
  return c;
}

uint32_t FoldCase(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  return c;
}

int CompareFolded(const char* a, size_t na, const char* b, size_t nb) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  const unsigned char* pe = p + na;
  const unsigned char* qe = q + nb;
  while (p < pe && q < qe) {
    uint32_t x = FoldCase(DecodeUtf8(&p));
    uint32_t y = FoldCase(DecodeUtf8(&q));
    if (x != y) return x < y ? -1 : 1;
  }
  if (p < pe) return 1;
  if (q < qe) return -1;
  return 0;
}

}  // namespace

void BuildDbcsTable() {
  std::memset(&DbcsTable, 0, sizeof DbcsTable);
  DbcsTable.utf8 = 1;
}

bool WideToAnsi(const WChar* source, char* buffer, size_t size) {
  size_t out = 0;
  for (size_t i = 0;; ++i) {
    uint32_t u = source[i];
    if (u >= 0xD800 && u <= 0xDBFF && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (source[i + 1] - 0xDC00);
      ++i;
    }
    char bytes[4];
    int n = EncodeUtf8(u, bytes);
    if (out + n > size) return false;
    std::memcpy(buffer + out, bytes, n);
    out += n;
    if (u == 0) return true;
  }
}

// The narrow encoding is UTF-8 already.
bool AnsiToUtf8(const char* source, char* dest, size_t destSize) {
  size_t length = std::strlen(source) + 1;
  if (length > destSize) return false;
  std::memmove(dest, source, length);
  return true;
}

void TranslatedTextToNarrow(char* text, size_t size, int codePage) {
  if (size == 0 || (SingleByteCodePage(codePage) == nullptr && !IsDoubleByteCodePage(codePage)))
    return;
  char converted[4096];
  if (size > sizeof converted) size = sizeof converted;
  CodePageToUtf8(text, codePage, converted, size);
  std::memcpy(text, converted, std::strlen(converted) + 1);
}

bool AnsiToWide(const char* source, WChar* buffer, size_t size) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  size_t out = 0;
  for (;;) {
    if (*s == 0) {
      if (out >= size) return false;
      buffer[out] = 0;
      return true;
    }
    uint32_t u = DecodeUtf8(&s);
    if (u >= 0x10000) {
      if (out + 2 > size) return false;
      buffer[out++] = static_cast<WChar>(0xD800 + ((u - 0x10000) >> 10));
      buffer[out++] = static_cast<WChar>(0xDC00 + (u & 0x3FF));
    } else {
      if (out + 1 > size) return false;
      buffer[out++] = static_cast<WChar>(u);
    }
  }
}

void OemToAnsi(const char* source, char* dest, size_t destSize) {
  if (destSize == 0) return;
  char temp[kNameUnits];
  size_t length = strnlen(source, kNameUnits - 1);
  std::memcpy(temp, source, length);
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    char bytes[4];
    int n = EncodeUtf8(OemToUnicode(static_cast<uint8_t>(temp[i])), bytes);
    if (out + n + 1 > destSize) break;  // cut at a character boundary
    std::memcpy(dest + out, bytes, n);
    out += n;
  }
  dest[out] = 0;
}

void AnsiToOem(const char* source, char* dest, size_t destSize) {
  if (destSize == 0) return;
  // The OEM form is never longer than the UTF-8 one, so the conversion can run in place.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  size_t out = 0;
  while (*s != 0 && out + 1 < destSize) {
    uint32_t u = DecodeUtf8(&s);
    if (u >= 0x10000) u = '?';
    int c = UnicodeToOem(u);
    dest[out++] = static_cast<char>(c < 0 ? '?' : c);
  }
  dest[out] = 0;
}

uint8_t OemUpper(uint8_t c) {
  uint32_t upper = FoldCase(OemToUnicode(c));
  int back = UnicodeToOem(upper);
  return back < 0 ? c : static_cast<uint8_t>(back);
}

int CompareNoCase(const char* a, const char* b) {
  return CompareFolded(a, std::strlen(a), b, std::strlen(b));
}

int CompareNoCaseN(const char* a, const char* b, size_t count) {
  return CompareFolded(a, strnlen(a, count), b, strnlen(b, count));
}
