/*
 * Makes names fit to show on a terminal or in a message. EscapeControlCharacters writes control
 * bytes as \xNN text, and ShownPath copies a name with each '\\' turned into kShownSeparator.
 * FormatNamesMessageV walks a printf-style format one conversion at a time. It passes each %s
 * argument through ShownPath and formats every piece with FormatMessageText, so only the names
 * change and the text around them stays as written. Every output is bounded by its size and
 * terminated.
 */
#include "report/display_text.h"

#include <cstdio>
#include <cstring>

#include "platform/paths.h"
#include "platform/system.h"

// The put lambda refuses any piece that does not fit whole and sets full, which ends the loop, so
// an escape is never cut. With out[8] and "ab\x1b\x1b", "ab" takes 2 bytes and the first escape
// takes 4, giving 6. The second escape would need 6+4=10 bytes, which is not below 8, so the
// result is "ab\x1B".
void EscapeControlCharacters(const char* text, char* out, size_t size) {
  if (size == 0) return;
  size_t used = 0;
  bool full = false;
  auto put = [&](const char* piece, size_t n) {
    // Using >= keeps one byte for the terminator. A one-byte buffer therefore takes no character
    // at all and ends as "".
    if (used + n >= size) {
      full = true;  // no room for the whole piece: stop before it
      return;
    }
    for (size_t i = 0; i < n; ++i) out[used++] = piece[i];
  };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0 && !full) {
    unsigned char c = *p;
    // Only 0xC2 followed by 0x80-0x9F counts. p[1] is read only after c is 0xC2. A lone trailing
    // 0xC2 meets the terminator there, fails the range test and is copied as written.
    bool c1 = c == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      // For a C1 control the second byte equals the code point, so C2 9B is written as \x9B.
      unsigned value = c1 ? p[1] : c;
      char escaped[5];
      // Values are at most 0xFF, so the escape is always four characters plus the terminator in
      // five bytes.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
      put(escaped, 4);
      p += c1 ? 2 : 1;
    } else {
      put(reinterpret_cast<const char*>(p), 1);
      ++p;
    }
  }
  // used is always below size here, because put never fills the last byte.
  out[used] = 0;
}

void UseShownSeparators(char* text) {
  for (; *text != 0; ++text)
    if (*text == '\\') *text = kShownSeparator;
}

void ShownPath(const char* name, char* out, size_t size) {
  if (size == 0) return;
  // strnlen caps the copy at size-1 bytes. With size 4 and "a\\bcd" it copies "a\\b", which
  // becomes "a/b" where the separator is '/'.
  size_t length = strnlen(name, size - 1);
  std::memcpy(out, name, length);
  out[length] = 0;
  UseShownSeparators(out);
}

int FormatNamesMessage(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatNamesMessageV(out, size, format, args);
  va_end(args);
  return n;
}

// The format is taken one conversion at a time, so that each %s argument can be changed
// before the platform's formatter writes it.
int FormatNamesMessageV(char* out, size_t size, const char* format, va_list args) {
  // Where the shown separator already is '\\' no name changes, so the whole format goes to the
  // platform formatter.
  if (kShownSeparator == '\\') return FormatMessageTextV(out, size, format, args);
  if (size == 0) return 0;
  if (size > 1025) size = 1025;  // as FormatMessageText: at most 1024 characters
  size_t used = 0;
  auto put = [&](const char* piece, size_t n) {
    // Unlike EscapeControlCharacters, a piece is cut to the room left rather than dropped. Six
    // bytes with "%s and more" and "abc" give "abc a".
    if (n > size - 1 - used) n = size - 1 - used;
    std::memcpy(out + used, piece, n);
    used += n;
  };
  const char* p = format;
  while (*p != 0) {
    // "%%" is copied as one '%' and steps over both characters. Every other plain character is
    // copied one at a time.
    if (*p != '%' || p[1] == '%') {
      put(p, 1);
      p += *p == '%' ? 2 : 1;
      continue;
    }
    const char* start = p++;
    p += std::strspn(p, "-+ #0123456789.");
    bool wide = false;  // a long argument
    while (*p == 'l' || *p == 'h') wide |= *p++ == 'l';
    char conversion[32];
    // The length counts the conversion letter. It must stay below 32 to leave room for the
    // terminator in conversion.
    size_t conversionLength = static_cast<size_t>(p - start) + 1;
    // If the text ends inside a conversion, or the specification is too long, the rest is copied
    // as written and no argument is read.
    if (*p == 0 || conversionLength >= sizeof conversion) {
      put(start, std::strlen(start));  // not a conversion: the rest as written
      break;
    }
    std::memcpy(conversion, start, conversionLength);
    conversion[conversionLength] = 0;
    char piece[1025];
    switch (*p) {
      case 's': {
        const char* name = va_arg(args, const char*);
        char shown[1025];
        ShownPath(name != nullptr ? name : "(null)", shown, sizeof shown);
        // The copied flags, width and precision apply to the name after the separator change, so
        // "%-6s" pads and "%.3s" cuts the shown form.
        FormatMessageText(piece, sizeof piece, conversion, shown);
        break;
      }
      case 'd':
      case 'i':
      case 'c':
        if (wide) FormatMessageText(piece, sizeof piece, conversion, va_arg(args, long));
        else FormatMessageText(piece, sizeof piece, conversion, va_arg(args, int));
        break;
      case 'u':
      case 'x':
      case 'X':
        if (wide) FormatMessageText(piece, sizeof piece, conversion, va_arg(args, unsigned long));
        else FormatMessageText(piece, sizeof piece, conversion, va_arg(args, unsigned));
        break;
      default:
        // The size of an unknown argument cannot be known, so reading stops here. Setting p to the
        // end finishes the loop.
        put(start, std::strlen(start));  // an argument of unknown type: nothing more is read
        p = start + std::strlen(start);
        continue;
    }
    put(piece, std::strlen(piece));
    ++p;
  }
  out[used] = 0;
  // The result is the number of bytes written, not the length the whole text would have needed.
  return static_cast<int>(used);
}
