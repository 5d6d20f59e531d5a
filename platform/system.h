// Small process services: the tick counter, the system's last-error value, the platform family,
// and formatting of message texts.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Milliseconds since an arbitrary start; wraps around.
uint32_t TickCount();

uint32_t GetLastSystemError();
void SetLastSystemError(uint32_t value);
// The system's own words for an error value of GetLastSystemError ("No such file or
// directory"), without a line end or final period; cut to fit size bytes, "" when it has none.
void DescribeSystemError(uint32_t error, char* out, size_t size);

// The major Windows version on the NT family, else 0. The POSIX build reports the NT family
// (wide names and folder times in use; ACLs and streams are skipped by their own checks).
int IsNtPlatform();

// Windows 95 itself (not 98 or ME): the one system whose browser control cannot take a UTF-8
// document. Always false on POSIX.
bool IsWindows95();

// printf-style formatting as the message texts use it (%s, %d, %u, %x, %c, %%), cut to fit
// size bytes (at most 1024 characters are produced). Returns the length written.
int FormatMessageText(char* out, size_t size, const char* format, ...);
int FormatMessageTextV(char* out, size_t size, const char* format, va_list args);
