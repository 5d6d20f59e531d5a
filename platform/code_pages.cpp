// Conversions between UTF-8 and the ANSI code pages: the single-byte ones by our own tables
// (code_page_tables.cpp), the double-byte ones by the system (double_byte_pages.h).
#include "platform/code_pages.h"

#include <cstring>

#include "platform/double_byte_pages.h"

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

// The double-byte page's UTF-8 cut to size - 1 bytes before a character that does not fit.
void FromDoubleBytePage(const char* text, int codePage, char* out, size_t size) {
  std::string utf8;
  if (!DoubleBytePageToUtf8(text, std::strlen(text), codePage, utf8)) utf8 = "?";
  size_t used = utf8.size();
  if (used > size - 1) {
    used = size - 1;
    while (used > 0 && (static_cast<unsigned char>(utf8[used]) & 0xC0) == 0x80) --used;
  }
  std::memcpy(out, utf8.data(), used);
  out[used] = 0;
}

// UTF-8 in a double-byte page; when the system refuses the text, the characters are tried one
// by one to name the first the page lacks.
bool ToDoubleBytePage(const std::string& text, int codePage, std::string& out, uint32_t* bad) {
  for (size_t i = 0; i < text.size();) {
    if (NextUtf8(text, i) == 0xFFFD) {
      *bad = 0xFFFD;
      return false;
    }
  }
  if (Utf8ToDoubleBytePage(text, codePage, out)) return true;
  std::string one;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    uint32_t c = NextUtf8(text, i);
    if (!Utf8ToDoubleBytePage(text.substr(start, i - start), codePage, one)) {
      *bad = c;
      return false;
    }
  }
  *bad = 0xFFFD;  // every character alone converts, the whole text not: the system failed
  return false;
}
}  // namespace

void CodePageToUtf8(const char* text, int codePage, char* out, size_t size) {
  if (size == 0) return;
  if (IsDoubleByteCodePage(codePage)) return FromDoubleBytePage(text, codePage, out, size);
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
  if (IsDoubleByteCodePage(codePage)) return ToDoubleBytePage(text, codePage, out, bad);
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
