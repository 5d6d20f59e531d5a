// A small snprintf for the conversions the core uses: %s (with a precision), %c, %d, %u, %x and
// %X (with a width and zero fill), %%. The Windows installer uses it in place of the runtime's
// complete printf, whose floating-point conversions would take a fifth of the stub. Anything
// else after '%' is copied as it stands.
#pragma once
#include <cstdarg>
#include <cstddef>

// As snprintf: writes at most size - 1 characters and a terminator (nothing when size is 0) and
// returns the length the whole text needs.
int FormatPlainV(char* out, size_t size, const char* format, va_list args);
int FormatPlain(char* out, size_t size, const char* format, ...);
