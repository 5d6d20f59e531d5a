#include "driver/installer_options.h"

#include "platform/environment.h"
#include "resources/version.h"

namespace {

// The word starting at pos as a Windows command line reads it: blanks separate, double quotes
// group and are dropped. end is set past the word.
std::string WordAt(const std::string& line, size_t pos, size_t* end) {
  std::string word;
  bool quoted = false;
  size_t i = pos;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) break;
    word += c;
  }
  *end = i;
  return word;
}

size_t SkipBlanks(const std::string& line, size_t pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return pos;
}

enum Taken { kNotOption, kOption, kOptionAndValue, kEndOfOptions, kBadOption };

// What one word does to the options; next is the word after it (null at the end).
Taken TakeOption(const std::string& word, const std::string* next, InstallerOptions& options,
                 std::string& error) {
  if (word == "--") return kEndOfOptions;
  if (word == "--target" || word.compare(0, 9, "--target=") == 0) {
    bool separate = word == "--target";
    std::string folder = separate ? (next != nullptr ? *next : "") : word.substr(9);
    if (folder.empty()) {
      error = "--target needs a folder";
      return kBadOption;
    }
    options.target = folder;
    return separate ? kOptionAndValue : kOption;
  }
  if (word == "--list") {
    options.list = true;
  } else if (word == "--check") {
    options.check = true;
  } else if (word == "--noexec") {
    options.noexec = true;
  } else if (word == "--quiet") {
    options.quiet = true;
  } else if (word == "--help") {
    options.help = true;
  } else {
    return kNotOption;
  }
  return kOption;
}

}  // namespace

bool TakeInstallerOptions(std::string& commandLine, InstallerOptions& options,
                          std::string& error) {
  size_t programEnd;
  WordAt(commandLine, 0, &programEnd);
  size_t pos = SkipBlanks(commandLine, programEnd);
  size_t rest = pos;  // where the tail begins once the options are taken
  bool took = false;
  while (pos < commandLine.size()) {
    size_t end;
    std::string word = WordAt(commandLine, pos, &end);
    size_t next = SkipBlanks(commandLine, end);
    std::string value;
    size_t valueEnd = next;
    if (next < commandLine.size()) {
      value = WordAt(commandLine, next, &valueEnd);
      valueEnd = SkipBlanks(commandLine, valueEnd);
    }
    Taken taken =
        TakeOption(word, next < commandLine.size() ? &value : nullptr, options, error);
    if (taken == kBadOption) return false;
    if (taken == kNotOption) break;
    pos = rest = taken == kOptionAndValue ? valueEnd : next;
    took = true;
    if (taken == kEndOfOptions) break;
  }
  if (!took) return true;  // the command line stays as the system gave it
  std::string program = commandLine.substr(0, programEnd);
  commandLine = rest < commandLine.size() ? program + " " + commandLine.substr(rest) : program;
  return true;
}

bool TakeInstallerOptions(const char* const* words, int count, InstallerOptions& options,
                          int* taken, std::string& error) {
  int i = 0;
  while (i < count) {
    std::string next = i + 1 < count ? words[i + 1] : "";
    Taken t = TakeOption(words[i], i + 1 < count ? &next : nullptr, options, error);
    if (t == kBadOption) return false;
    if (t == kNotOption) break;
    i += t == kOptionAndValue ? 2 : 1;
    if (t == kEndOfOptions) break;
  }
  *taken = i;
  return true;
}

std::string InstallerHelp(const char* programName) {
  return std::string("Usage: ") + programName +
         " [--target DIR] [--list | --check] [--noexec] [--quiet] [--] [-s] [ARGUMENTS...]\n"
         "A self-extracting installer (Kelvox SFX " KELVOX_VERSION
         "): runs the install script of the archive\n"
         "joined to this file, extracts the archive and runs its Setup program.\n\n"
         "  --target DIR  extract into DIR (made if missing) without asking for a folder; no\n"
         "                temporary folder\n"
         "  --list        list the files inside and stop\n"
         "  --check       test every file inside (decode it, check its CRC) and stop\n"
         "  --noexec      extract only: run no Presetup or Setup program of the script and\n"
         "                make no shortcut (nor a start-up entry)\n"
         "  --quiet       show nothing but errors (a licence is still shown to accept)\n"
         "  --help        this text\n"
         "  --            end of these options\n" +
         (CommandLineIsText()
              ? "  -s or /s      silent: no questions; the destination is the script's\n"
                "Everything after these options (-s included) is handed to the Setup program.\n\n"
              : "  -s or /s      silent, as an argument of its own: no questions; the destination\n"
                "                is the script's\n"
                "Everything after these options (-s included) is handed to the Setup program,\n"
                "each argument as it is.\n\n") +
         "Exit codes: 0 done, 1 warning (nothing extracted, a folder that cannot be used),\n"
         "2 fatal error or bad option, 3 CRC error (damaged archive or wrong password),\n"
         "5 write error, 6 open error, 8 out of memory, 9 cannot create a file,\n"
         "255 broken off (Ctrl+C, a declined licence, a question answered No).\n";
}
