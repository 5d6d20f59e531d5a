// Windows process services.
#include "platform/system.h"

#include <windows.h>

uint32_t TickCount() { return GetTickCount(); }

uint32_t GetLastSystemError() { return GetLastError(); }
void SetLastSystemError(uint32_t value) { SetLastError(value); }

void DescribeSystemError(uint32_t error, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (error == 0) return;
  // FormatMessageA writes the system's text for error into out, limited to size characters, and
  // returns the count stored without the NUL, or 0 when it has no text for that code.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, out, static_cast<DWORD>(size), nullptr);
  if (length == 0) out[0] = 0;
  // The system's texts end in ".\r\n".
  size_t n = length < size ? length : size - 1;
  out[n] = 0;
  // Strips trailing CR, LF, periods and spaces, so "Access is denied.\r\n" becomes "Access is
  // denied".
  while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == '.' || out[n - 1] == ' '))
    out[--n] = 0;
}

int IsNtPlatform() {
  // -1 until the first call; afterwards 0 when the platform is not NT or GetVersionExA fails, else
  // the NT major version (5 on XP, 6 on Vista).
  static int cached = -1;
  if (cached < 0) {
    OSVERSIONINFOA info;
    info.dwOSVersionInfoSize = sizeof info;
    cached = 0;
    if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT)
      cached = static_cast<int>(info.dwMajorVersion);
  }
  return cached;
}

// Windows 95 reports the 9x platform with a build number below 1998 in the low word (98 is 1998).
bool IsWindows95() {
  OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
         (info.dwBuildNumber & 0xFFFF) < 1998;
}

int FormatMessageTextV(char* out, size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
  char buffer[1025];
  int n = wvsprintfA(buffer, format, args);  // writes at most 1024 characters and a NUL
  if (n < 0) n = 0;
  // Clamps to the caller's buffer with room for the NUL: size 10 and n 15 copy 9 characters.
  if (static_cast<size_t>(n) >= size) n = static_cast<int>(size) - 1;
  for (int i = 0; i < n; ++i) out[i] = buffer[i];
  out[n] = 0;
  return n;
}
