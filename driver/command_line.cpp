// Command-line tail and silent switch, from one command-line text or from separate arguments.
#include "driver/command_line.h"

#include <cstring>

#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"

// Double quotes are counted so that text inside quotes is skipped; '-' counts only at the start or
// after a blank, '/' anywhere, so "x/s" matches and "x-s" does not. upper assumes a lowercase
// letter.
bool HasSwitch(const char* tail, char letter) {
  char upper = static_cast<char>(letter - 'a' + 'A');
  int quotes = 0;
  for (size_t i = 0; tail[i]; ++i) {
    if (tail[i] == '"') ++quotes;
    if (quotes & 1) continue;
    bool dash = tail[i] == '-' && (i == 0 || tail[i - 1] == ' ');
    if (!dash && tail[i] != '/') continue;
    if (tail[i + 1] != letter && tail[i + 1] != upper) continue;
    char after = tail[i + 2];
    if (after == 0 || after == ' ') return true;
  }
  return false;
}

// A quoted program name is skipped to its closing quote (without one there is no tail); the tail
// then starts at the first blank or '/', so "setup.exe/s" gives "/s".
bool ParseCommandLine(const char* commandLine, char* tail, size_t tailSize) {
  if (tailSize == 0) return false;
  tail[0] = 0;
  const char* p = commandLine;
  if (*p == '"') {
    p = std::strchr(p + 1, '"');
    if (p == nullptr) return false;
  }
  while (*p && *p != ' ' && *p != '/') ++p;
  if (*p == 0) return false;
  std::strncpy(tail, p, tailSize - 1);
  tail[tailSize - 1] = 0;
  bool silent = HasSwitch(tail, 's');
  // A tail of blanks only becomes empty, after the switch has been checked.
  if (tail[std::strspn(tail, " ")] == 0) tail[0] = 0;
  return silent;
}

bool IsSilentArgument(const char* word) {
  return (word[0] == '-' || word[0] == '/') && (word[1] == 's' || word[1] == 'S') && word[2] == 0;
}

namespace {
void SetSilent() {
  CurrentSettings().silentMode = 1;
  CurrentSettings().silentFromCommandLine = true;
}
}  // namespace

void ApplyCommandLine(const char* commandLine) {
  SfxRun& run = CurrentRun();
  if (ParseCommandLine(commandLine, run.commandTail, sizeof run.commandTail)) SetSilent();
  // Checked whether or not the run is silent; the -y stays in the tail.
  if (HasSwitch(run.commandTail, 'y')) {
    CurrentSettings().overwriteGiven = true;
    CurrentSettings().overwriteChoice = 1;
  }
}

void ApplyArguments(const char* const* words, int count) {
  SfxRun& run = CurrentRun();
  run.commandTail[0] = 0;
  // The words are kept by pointer, not copied; a count of zero or less stores none.
  run.tailWords = count > 0 ? words : nullptr;
  run.tailCount = count > 0 ? count : 0;
  for (int i = 0; i < count; ++i) {
    if (IsSilentArgument(words[i])) {
      SetSilent();
      break;
    }
  }
}
