// Process environment on POSIX systems.
#include "platform/environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

bool SetEnvironmentValue(const char* name, const char* value) {
  return setenv(name, value, 1) == 0;
}

bool GetEnvironmentValue(const char* name, char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = 0;
  const char* value = getenv(name);
  if (value == nullptr || std::strlen(value) >= size) return false;
  std::strcpy(buffer, value);
  return true;
}

bool GetModulePath(char* buffer, size_t size) {
  if (size == 0) return false;
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n <= 0) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

void GetProcessCommandLine(char* buffer, size_t size) {
  if (size == 0) return;
  buffer[0] = 0;
  FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (f == nullptr) return;
  char raw[8192];
  size_t n = std::fread(raw, 1, sizeof raw - 1, f);
  std::fclose(f);
  raw[n] = 0;
  JoinArguments(raw, n, buffer, size);
}
