// Windows console services.
#include "platform/terminal.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
// A LONG so that InterlockedExchange can write it; the system runs the handler on a thread of its
// own, and InterruptRequested reads the flag from the main thread.
volatile LONG g_interrupted = 0;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&g_interrupted, 1);
    // TRUE marks the event handled, so the process keeps running; other events return FALSE and
    // pass to the next handler.
    return TRUE;
  }
  return FALSE;
}
}  // namespace

namespace {
// A console, not merely a character device: NUL is one too, and answers no questions.
bool IsConsole(DWORD which) {
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  // GetConsoleMode fails for files, pipes and NUL, which rules them out.
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}
}  // namespace

bool StdinIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

bool ReadTerminalLine(const char* prompt, char* buffer, size_t size, bool echo) {
  if (size == 0) return false;
  buffer[0] = 0;
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD savedMode = 0;
  bool restore = false;
  // Echo is turned off only when input is a console; the old mode comes back after fgets, even
  // when it fails.
  if (!echo && GetConsoleMode(input, &savedMode))
    restore = SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  bool ok = std::fgets(buffer, static_cast<int>(size), stdin) != nullptr;
  if (restore) {
    SetConsoleMode(input, savedMode);
    // The Enter key was not echoed, so the line end is printed here.
    std::fputc('\n', stderr);
  }
  if (!ok) {
    buffer[0] = 0;
    return false;
  }
  size_t n = std::strlen(buffer);
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = 0;
  return true;
}

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
bool InterruptRequested() { return g_interrupted != 0; }

