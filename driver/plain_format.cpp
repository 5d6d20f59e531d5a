// The small formatter behind the Windows installer's snprintf (see plain_format.h).
#include "driver/plain_format.h"

// The position counts every character, including those not stored, so the result is the full
// length as with snprintf. Storing stops one byte early to leave room for the terminator.
int FormatPlainV(char* out, size_t size, const char* format, va_list args) {
  size_t at = 0;
  auto put = [&](char c) {
    if (at + 1 < size) out[at] = c;
    ++at;
  };
  for (const char* p = format; *p != 0; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    ++p;
    // A width that begins with '0' means zero fill. "%08x" pads to 8 digits with '0'.
    bool zero = *p == '0';
    int width = 0, precision = -1;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    if (*p == '.') {
      precision = 0;
      while (*++p >= '0' && *p <= '9') precision = precision * 10 + (*p - '0');
    }
    char digits[16];
    int n = 0;
    const char* text = digits;
    switch (*p) {
      case 's':
        text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        // Counting stops at the precision: "%.5s" of "program.exe" gives "progr". A null pointer
        // prints "(null)".
        for (n = 0; text[n] != 0 && (precision < 0 || n < precision);) ++n;
        break;
      case 'c':
        digits[0] = static_cast<char>(va_arg(args, int));
        n = 1;
        break;
      case 'd':
      case 'u':
      case 'x':
      case 'X': {
        unsigned value = va_arg(args, unsigned);
        bool negative = *p == 'd' && static_cast<int>(value) < 0;
        // Unsigned negation gives the magnitude, so -7 becomes 7 with '-' in front, and the lowest
        // int also gives its full magnitude.
        if (negative) value = 0u - value;
        unsigned base = *p == 'x' || *p == 'X' ? 16 : 10;
        const char* set = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char reversed[12];
        int count = 0;
        // Digits come out least significant first and are copied back in reverse. Twelve bytes
        // hold the 10 decimal digits of any 32-bit value.
        do {
          reversed[count++] = set[value % base];
          value /= base;
        } while (value != 0);
        if (negative) digits[n++] = '-';
        while (count > 0) digits[n++] = reversed[--count];
        break;
      }
      // With '%' as the last character, stepping back lets the loop's increment land on the
      // terminator.
      case 0:
        --p;
        continue;
      // "%%" and any unknown conversion copy the character itself.
      default:
        put(*p);
        continue;
    }
    for (int pad = n; pad < width; ++pad) put(zero ? '0' : ' ');
    for (int i = 0; i < n; ++i) put(text[i]);
  }
  // The terminator goes after the text, or on the last byte when the text was cut.
  if (size > 0) out[at < size ? at : size - 1] = 0;
  return static_cast<int>(at);
}

int FormatPlain(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatPlainV(out, size, format, args);
  va_end(args);
  return n;
}
