// Process environment on Windows.
#include "platform/environment.h"

#include <windows.h>

#include <cstring>

#include "platform/heap.h"

bool SetEnvironmentValue(const char* name, const char* value) {
  return SetEnvironmentVariableA(name, value) != 0;
}

bool GetEnvironmentValue(const char* name, char* buffer, size_t size) {
  if (size == 0) return false;
  // On success the call returns the length without the terminator. When the buffer is too small it
  // returns the size needed, terminator included, so n >= size means the value did not fit. A 0
  // means the variable is unset.
  DWORD n = GetEnvironmentVariableA(name, buffer, static_cast<DWORD>(size));
  if (n == 0 || n >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

bool GetModulePath(char* buffer, size_t size) {
  if (size == 0) return false;
  // When the path is cut to fit, GetModuleFileNameA returns size, so a cut path counts as a
  // failure rather than a wrong name.
  DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
  if (n == 0 || n >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

bool CommandLineIsText() { return true; }

void GetProcessCommandLine(char* buffer, size_t size) {
  if (size == 0) return;
  const char* line = GetCommandLineA();
  // strncpy writes no terminator when it has to cut, so the last byte is set by hand.
  std::strncpy(buffer, line != nullptr ? line : "", size - 1);
  buffer[size - 1] = 0;
}

void ExpandEnvironment(const char* text, char* out, size_t size) {
  if (size == 0) return;
  DWORD needed = ExpandEnvironmentStringsA(text, out, static_cast<DWORD>(size));
  // The return counts the terminator, so needed <= size means the whole result fit. For example,
  // with size 10 and needed 25, a 26-byte buffer is filled and its first 9 characters are copied
  // to out.
  if (needed != 0 && needed <= size) return;
  // Too long for out: expand into a buffer of the size asked for, then cut.
  out[0] = 0;
  if (needed == 0) return;
  char* whole = static_cast<char*>(HeapTryAllocate(needed + 1));
  if (whole == nullptr) return;
  DWORD again = ExpandEnvironmentStringsA(text, whole, needed + 1);
  // The second call's count is checked again, because the expansion could come out longer than the
  // first call reported.
  if (again != 0 && again <= needed + 1) {
    size_t length = std::strlen(whole);
    if (length > size - 1) length = size - 1;
    std::memcpy(out, whole, length);
    out[length] = 0;
  }
  HeapRelease(whole);
}
