// Process environment on Windows.
#include "platform/environment.h"

#include <windows.h>

#include <cstring>

bool SetEnvironmentValue(const char* name, const char* value) {
  return SetEnvironmentVariableA(name, value) != 0;
}

bool GetEnvironmentValue(const char* name, char* buffer, size_t size) {
  if (size == 0) return false;
  DWORD n = GetEnvironmentVariableA(name, buffer, static_cast<DWORD>(size));
  if (n == 0 || n >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

bool GetModulePath(char* buffer, size_t size) {
  if (size == 0) return false;
  DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
  if (n == 0 || n >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

void GetProcessCommandLine(char* buffer, size_t size) {
  if (size == 0) return;
  const char* line = GetCommandLineA();
  std::strncpy(buffer, line != nullptr ? line : "", size - 1);
  buffer[size - 1] = 0;
}
