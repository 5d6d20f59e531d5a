// The terminal implementation of the user-interface seam.
#include "driver/console_ui.h"

#include <cstdio>

#include "driver/messages.h"

void ConsoleInterface::LogLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void ConsoleInterface::LogErrorLine(const char* text) {
  ++errorLines;
  std::fflush(stdout);
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
}

bool ConsoleInterface::AnnounceFile(const char* name, bool skipped) {
  char line[1100];
  std::snprintf(line, sizeof line, LoadText(skipped ? MsgSkipping : MsgExtracting), name);
  LogLine(line);
  return active_;
}

bool ConsoleInterface::AskPassword(const char* fileName, char* password, size_t size) {
  if (size) password[0] = 0;
  return false;
}

void ConsoleInterface::FatalStop() { std::fflush(stdout); }
