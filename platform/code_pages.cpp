// Conversions between UTF-8 and the single-byte ANSI code pages (tables in
// code_page_tables.cpp).
#include "platform/code_pages.h"

bool IsDoubleByteCodePage(int codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

namespace {
size_t Utf8Length(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

void PutUtf8(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of UTF-8 text at i, or 0xFFFD for a malformed sequence (over-long forms,
// surrogates and values beyond U+10FFFF included).
uint32_t NextUtf8(const std::string& s, size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  uint32_t c = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0xFFFD;
  return c;
}
}  // namespace

void CodePageToUtf8(const char* text, int codePage, char* out, size_t size) {
  if (size == 0) return;
  const uint16_t* page = SingleByteCodePage(codePage);
  size_t used = 0;
  for (const char* p = text; *p != 0; ++p) {
    unsigned char b = static_cast<unsigned char>(*p);
    uint32_t c = b < 0x80 ? b : page != nullptr && page[b - 0x80] != 0 ? page[b - 0x80] : '?';
    size_t length = Utf8Length(c);
    if (used + length > size - 1) break;
    PutUtf8(c, out + used);
    used += length;
  }
  out[used] = 0;
}

bool Utf8ToCodePage(const std::string& text, int codePage, std::string& out, uint32_t* bad) {
  const uint16_t* page = SingleByteCodePage(codePage);
  out.clear();
  for (size_t i = 0; i < text.size();) {
    uint32_t c = NextUtf8(text, i);
    int byte = c < 0x80 ? static_cast<int>(c) : -1;
    for (int k = 0; byte < 0 && page != nullptr && c != 0xFFFD && k < 128; ++k)
      if (page[k] == c) byte = 0x80 + k;
    if (byte < 0) {
      *bad = c;
      return false;
    }
    out += static_cast<char>(byte);
  }
  return true;
}
