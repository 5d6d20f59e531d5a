// A stand-in for a library planted beside an installer: loading it leaves a mark file named by
// KELVOX_PLANTED_MARK, so a test can tell whether the installer picked it up.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char mark[1024];
    DWORD n = GetEnvironmentVariableA("KELVOX_PLANTED_MARK", mark, sizeof mark);
    if (n > 0 && n < sizeof mark) {
      HANDLE file = CreateFileA(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }
  return TRUE;
}
