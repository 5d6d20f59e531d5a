// Windows: system libraries by full path from GetSystemDirectoryA.
#include "platform/system_library.h"

#include <windows.h>

#include <cstring>

void RestrictLibrarySearch() {
  // Looked up: the call is missing on systems before Windows 7 without KB2533623.
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return;
  auto set = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  const DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  if (set != nullptr) set(kSearchSystem32);
  // Also keeps the current folder out of the search where the call above is missing.
  using SetDirectory = BOOL(WINAPI*)(LPCSTR);
  auto setDirectory = reinterpret_cast<SetDirectory>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
  if (setDirectory != nullptr) setDirectory("");
}

void* LoadSystemLibrary(const char* name) {
  char path[MAX_PATH + 64];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || std::strlen(name) > 60) return nullptr;
  path[n] = '\\';
  std::strcpy(path + n + 1, name);
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void FreeSystemLibrary(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

void* SystemLibraryFunction(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
