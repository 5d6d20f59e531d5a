/*
 * Turns NUL-terminated UTF-16 or UTF-8 text into a quoted JSON string literal in UTF-8. Each entry
 * point first reduces its input to code points, replacing unpaired surrogates and malformed
 * sequences with U+FFFD, then hands each code point to AppendCodePoint, which escapes it or
 * encodes it.
 */
#include "tools/json_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/utf8.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::string& out, uint32_t c) {
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c < 0x20 || c == 0x7F) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
    out += escaped;
  } else {
    char bytes[4];
    out.append(bytes, EncodeUtf8(c, bytes));
  }
}

// The code point of the UTF-8 sequence at p, advancing p; kReplacement for a malformed one
// (overlong forms, surrogates and values past U+10FFFF included).
uint32_t DecodeUtf8(const unsigned char*& p) {
  unsigned char b = *p++;
  if (b < 0x80) return b;
  // Lead bytes 0x80 to 0xC1 give -1 because they are continuation bytes or can only start overlong
  // forms. For example, 0xE2 gives 2 continuation bytes.
  int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
  if (more < 0 || b >= 0xF5) return kReplacement;
  // The mask keeps the lead byte's payload bits: 5 bits for one continuation byte, 4 for two, 3
  // for three.
  uint32_t c = b & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    // On failure p stays on the offending byte, so that byte is decoded again as the next
    // sequence.
    if ((*p & 0xC0) != 0x80) return kReplacement;  // the terminator stops here too
    c = c << 6 | (*p++ & 0x3F);
  }
  static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return kReplacement;
  return c;
}

}  // namespace

std::string JsonString(const WChar* text) {
  std::string out = "\"";
  for (const WChar* p = text; *p != 0; ++p) {
    uint32_t c = *p;
    // Reading p[1] is within bounds because the terminator fails the range test. For example,
    // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;
    }
    AppendCodePoint(out, c);
  }
  return out + "\"";
}

std::string JsonStringUtf8(const char* text) {
  std::string out = "\"";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) AppendCodePoint(out, DecodeUtf8(p));
  return out + "\"";
}
