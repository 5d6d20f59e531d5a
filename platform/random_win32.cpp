// Windows: the system generator behind RtlGenRandom (advapi32's SystemFunction036), looked up
// at run time from the system folder's advapi32.dll.
#include "platform/random.h"

#include <windows.h>

bool SystemRandom(void* buffer, size_t size) {
  using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
  static GenRandom generate = nullptr;
  if (generate == nullptr) {
    char path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    lstrcatA(path, "\\advapi32.dll");
    HMODULE advapi = LoadLibraryA(path);
    if (advapi == nullptr) return false;
    generate = reinterpret_cast<GenRandom>(
        reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")));
    if (generate == nullptr) return false;
  }
  return generate(buffer, static_cast<ULONG>(size)) != FALSE;
}
