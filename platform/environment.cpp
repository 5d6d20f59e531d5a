// The command-line text built from separate arguments.
#include <cstring>

#include "platform/environment.h"

void JoinArguments(const char* raw, size_t rawSize, char* buffer, size_t size) {
  if (size == 0) return;
  size_t used = 0;
  auto put = [&](char c) {
    if (used + 1 < size) buffer[used++] = c;
  };
  for (size_t i = 0; i < rawSize;) {
    const char* arg = raw + i;
    size_t length = strnlen(arg, rawSize - i);
    if (i > 0) put(' ');
    // The program name is quoted always: its '/' would otherwise start the tail inside it.
    bool quote = i == 0 || std::memchr(arg, ' ', length) != nullptr;
    if (quote) put('"');
    for (size_t k = 0; k < length; ++k) put(arg[k]);
    if (quote) put('"');
    i += length + 1;
  }
  buffer[used] = 0;
}
