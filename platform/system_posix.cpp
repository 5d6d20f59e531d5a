// POSIX process services.
#include "platform/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

uint32_t GetLastSystemError() { return static_cast<uint32_t>(errno); }
void SetLastSystemError(uint32_t value) { errno = static_cast<int>(value); }

void DescribeSystemError(uint32_t error, char* out, size_t size) {
  if (size == 0) return;
  const char* text = error != 0 ? std::strerror(static_cast<int>(error)) : "";
  std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// POSIX takes the same paths as the NT family: wide names, folder times. Version 6 ("Vista or
// later") keeps the comparisons with 4 in the script code on the modern side.
int IsNtPlatform() { return 6; }

bool IsWindows95() { return false; }

int FormatMessageTextV(char* out, size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
  if (size > 1025) size = 1025;  // wvsprintfA produces at most 1024 characters
  int n = vsnprintf(out, size, format, args);
  if (n < 0) {
    out[0] = 0;
    return 0;
  }
  return n >= static_cast<int>(size) ? static_cast<int>(size) - 1 : n;
}
