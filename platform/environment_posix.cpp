// Process environment on POSIX systems.
#include "platform/environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

// setenv's final argument 1 replaces a value the variable already has; any nonzero return from
// setenv is reported as false.
bool SetEnvironmentValue(const char* name, const char* value) {
  return setenv(name, value, 1) == 0;
}

bool GetEnvironmentValue(const char* name, char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = 0;
  const char* value = getenv(name);
  // A value whose length is size or more would not fit with its terminator, so it is refused, and
  // buffer keeps the "" written above.
  if (value == nullptr || std::strlen(value) >= size) return false;
  std::strcpy(buffer, value);
  return true;
}

bool GetModulePath(char* buffer, size_t size) {
  if (size == 0) return false;
  // readlink writes no terminator, so at most size - 1 bytes are asked for, leaving room for the
  // one put at buffer[n].
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n <= 0) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

bool CommandLineIsText() { return false; }

void GetProcessCommandLine(char* buffer, size_t size) {
  if (size == 0) return;
  buffer[0] = 0;
  FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (f == nullptr) return;
  // /proc/self/cmdline holds each argument ended by NUL; at most 8191 bytes are read so raw[n] can
  // take a terminator, and a longer command line is cut there.
  char raw[8192];
  size_t n = std::fread(raw, 1, sizeof raw - 1, f);
  std::fclose(f);
  raw[n] = 0;
  JoinArguments(raw, n, buffer, size);
}

void ExpandEnvironment(const char* text, char* out, size_t size) {
  if (size == 0) return;
  size_t used = 0;
  auto put = [&](const char* piece, size_t n) {
    // Each piece is clipped to the room left before the terminator, so once used reaches size - 1
    // the loop below stops.
    if (n > size - 1 - used) n = size - 1 - used;
    std::memcpy(out + used, piece, n);
    used += n;
  };
  const char* p = text;
  while (*p != 0 && used < size - 1) {
    // A '%' with no later '%' is copied as an ordinary character.
    const char* close = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
    if (close == nullptr) {
      put(p, 1);
      ++p;
      continue;
    }
    std::string name(p + 1, close);
    // For example, "%HOME%/x" with HOME set to "/h" gives "/h/x", while "%NOPE%/x" with NOPE unset
    // gives "%NOPE%/x".
    const char* value = name.empty() ? nullptr : getenv(name.c_str());
    if (value == nullptr) {
      // Unset (or "%%"): written as it stands.
      put(p, static_cast<size_t>(close - p) + 1);
      p = close + 1;
      continue;
    }
    put(value, std::strlen(value));
    p = close + 1;
  }
  out[used] = 0;
}
