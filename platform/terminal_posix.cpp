// POSIX console services.
#include "platform/terminal.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool ReadTerminalLine(const char* prompt, char* buffer, size_t size, bool echo) {
  if (size == 0) return false;
  buffer[0] = 0;
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios saved;
  bool restore = false;
  if (!echo && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restore = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  bool ok = std::fgets(buffer, static_cast<int>(size), stdin) != nullptr;
  if (restore) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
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

// No SA_RESTART: a call blocked in the system (an open, a read from a terminal) returns with
// EINTR, and the callers stop retrying once the flag is set. SA_RESETHAND: a second signal
// ends the process at once, should the first not be acted on.
void InstallInterruptHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool InterruptRequested() { return g_interrupted != 0; }

