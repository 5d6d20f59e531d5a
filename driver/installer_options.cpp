/*
 * Takes the console installer's own options off the front of a command line and leaves the rest
 * for the Setup program, in either of two shapes: one command-line text, or separate arguments.
 * Both shapes feed each word to TakeOption, which updates InstallerOptions and reports how many
 * words it used. The text form tracks positions so the tail keeps its original quotes and blanks,
 * while the argument form copies the pointers it does not take. The silent switch (and -y in a
 * text) is kept in the tail even when options follow it. The usage and --help texts are built here
 * too, with help lines chosen by CommandLineIsText.
 */
#include "driver/installer_options.h"

#include <cstring>

#include "platform/environment.h"
#include "resources/version.h"

namespace {

// The word starting at pos as a Windows command line reads it: blanks separate, double quotes
// group and are dropped. end is set past the word.
std::string WordAt(const std::string& line, size_t pos, size_t* end) {
  std::string word;
  bool quoted = false;
  size_t i = pos;
  // Quotes only toggle grouping, so `a"b c"d` reads as one word `ab cd`, and `"x  y"` keeps both
  // inner blanks; end lands on the first unquoted blank or the end of the line.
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

// kOptionAndValue means the following word was used as the value; kSwitch words are not used up
// but copied into the tail.
enum Taken { kNotOption, kOption, kOptionAndValue, kSwitch, kEndOfOptions, kBadOption };

bool IsSwitch(const std::string& word, char letter) {
  // OR-ing 0x20 folds an ASCII capital to lower case, so -S and /Y match too; letter must be
  // passed in lower case.
  return word.size() == 2 && (word[0] == '-' || word[0] == '/') && (word[1] | 0x20) == letter;
}

// The value of an option written "--name VALUE" or "--name=VALUE"; null when word is not that
// option. separate tells which form it was.
const std::string* OptionValue(const std::string& word, const std::string* next, const char* name,
                               std::string& storage, bool* separate) {
  size_t length = std::strlen(name);
  // A prefix match only: "--targetx" passes here but fails the '=' check below, and later counts
  // as an unknown option.
  if (word.compare(0, length, name) != 0) return nullptr;
  if (word.size() == length) {
    *separate = true;
    // The separate form takes the next word whatever it is, so "--target --list" sets the folder
    // to "--list"; with no next word the value is empty and the caller refuses it.
    storage = next != nullptr ? *next : "";
    return &storage;
  }
  if (word[length] != '=') return nullptr;
  *separate = false;
  storage = word.substr(length + 1);
  return &storage;
}

// What one word does to the options; next is the word after it (null at the end). arguments:
// the words came one by one (POSIX), where -y is an option of ours; in a command-line text it
// is a switch of the tail, as -s is.
Taken TakeOption(const std::string& word, const std::string* next, bool arguments,
                 InstallerOptions& options, std::string& error) {
  if (word == "--") return kEndOfOptions;
  std::string value;
  bool separate = false;
  if (OptionValue(word, next, "--target", value, &separate) != nullptr) {
    // Catches "--target", "--target=" and "--target" followed by an empty argument alike.
    if (value.empty()) {
      error = "--target needs a folder";
      return kBadOption;
    }
    options.target = value;
    return separate ? kOptionAndValue : kOption;
  }
  if (OptionValue(word, next, "--overwrite", value, &separate) != nullptr) {
    if (value.size() != 1 || value[0] < '0' || value[0] > '2') {
      error = "--overwrite needs 0 (ask), 1 (replace) or 2 (keep)";
      return kBadOption;
    }
    options.overwrite = value[0] - '0';
    return separate ? kOptionAndValue : kOption;
  }
  if (IsSwitch(word, 's')) return kSwitch;
  if (IsSwitch(word, 'y')) {
    // In a text -y must reach the run unchanged, so it stays in the tail; as a separate argument
    // it means --overwrite 1 and is consumed.
    if (!arguments) return kSwitch;
    options.overwrite = 1;
    return kOption;
  }
  if (word == "--accept") {
    options.accept = true;
  } else if (word == "--list") {
    options.list = true;
  } else if (word == "--check") {
    options.check = true;
  } else if (word == "--noexec") {
    options.noexec = true;
  } else if (word == "--quiet") {
    options.quiet = true;
  } else if (word == "--help") {
    options.help = true;
  } else if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
    // A mistyped option would otherwise end the options and go to the Setup program unseen.
    error = "unknown option " + word;
    return kBadOption;
  } else {
    return kNotOption;
  }
  return kOption;
}

}  // namespace

bool TakeInstallerOptions(std::string& commandLine, InstallerOptions& options,
                          std::string& error) {
  size_t programEnd;
  // The program name is skipped; its end is kept so it can be copied back exactly as written.
  WordAt(commandLine, 0, &programEnd);
  size_t pos = SkipBlanks(commandLine, programEnd);
  size_t rest = pos;  // where the tail begins once the options are taken
  std::string kept;   // switches met among the options, as written
  bool took = false;
  while (pos < commandLine.size()) {
    size_t end;
    std::string word = WordAt(commandLine, pos, &end);
    size_t next = SkipBlanks(commandLine, end);
    std::string value;
    // The value word is read ahead for every word, because only TakeOption knows whether it is
    // needed; valueEnd is past its trailing blanks, where the next word starts.
    size_t valueEnd = next;
    if (next < commandLine.size()) {
      value = WordAt(commandLine, next, &valueEnd);
      valueEnd = SkipBlanks(commandLine, valueEnd);
    }
    Taken taken =
        TakeOption(word, next < commandLine.size() ? &value : nullptr, false, options, error);
    if (taken == kBadOption) return false;
    if (taken == kNotOption) break;
    if (taken == kSwitch) {
      // The switch is copied with the blanks after it, e.g. "-s  " from "-s  x".
      kept += commandLine.substr(pos, next - pos);  // with its blanks, as written
      pos = rest = next;
      continue;
    }
    pos = rest = taken == kOptionAndValue ? valueEnd : next;
    took = true;
    if (taken == kEndOfOptions) break;
  }
  // Nothing but switches (or nothing at all) was met: the rebuilt text would be identical, so the
  // system's text is left untouched.
  if (!took) return true;  // the command line stays as the system gave it
  std::string program = commandLine.substr(0, programEnd);
  // E.g. `"/a/setup" -s --target D x`: kept is "-s ", rest points at "x", and the tail becomes "-s
  // x".
  std::string tail = kept + commandLine.substr(rest);
  // Blanks after a kept switch separated it from an option taken off the end.
  if (rest >= commandLine.size()) tail.erase(tail.find_last_not_of(" \t") + 1);
  bool blank = tail.find_first_not_of(" \t") == std::string::npos;
  // A blank tail leaves just the program, with no space after it.
  commandLine = blank ? program : program + " " + tail;
  return true;
}

bool TakeInstallerOptions(const char* const* words, int count, InstallerOptions& options,
                          std::vector<const char*>* tail, std::string& error) {
  tail->clear();
  int i = 0;
  while (i < count) {
    // The next argument is copied into a string because TakeOption expects one; it is empty at the
    // end of the list.
    std::string next = i + 1 < count ? words[i + 1] : "";
    Taken t = TakeOption(words[i], i + 1 < count ? &next : nullptr, true, options, error);
    if (t == kBadOption) return false;
    if (t == kNotOption) break;
    if (t == kSwitch) tail->push_back(words[i]);
    // A kNotOption word does not advance i, so that word heads the tail collected below.
    i += t == kOptionAndValue ? 2 : 1;
    if (t == kEndOfOptions) break;
  }
  // Every argument from the stopping word on is passed through unchanged, including words that
  // look like options.
  for (; i < count; ++i) tail->push_back(words[i]);
  return true;
}

std::string InstallerUsage(const char* programName) {
  return std::string("Usage: ") + programName +
         " [--target DIR] [--accept] [-y | --overwrite N] [--list | --check] [--noexec]"
         " [--quiet] [-s] [--] [ARGUMENTS...]\n";
}

std::string InstallerHelp(const char* programName) {
  // The -y and -s lines and the exit-code notes differ depending on whether the arguments arrive
  // as one text or one by one.
  bool text = CommandLineIsText();
  return InstallerUsage(programName) +
         "A self-extracting installer (Kelvox SFX " KELVOX_VERSION
         "): runs the install script of the archive\n"
         "joined to this file, extracts the archive and runs its Setup program.\n\n"
         "  --target DIR  extract into DIR (made if missing) without asking for a folder; no\n"
         "                temporary folder\n"
         "  --accept      the licence counts as accepted (it is still shown unless --quiet)\n"
         "  --overwrite N files that exist already: 0 ask (kept when nobody can answer),\n"
         "                1 replace, 2 keep; instead of the script's choice\n" +
         (text ? "  -y or /y      replace existing files without asking (Yes to All); it stays\n"
                 "                in the text handed to the Setup program, as -s does\n"
               : "  -y            replace existing files without asking (--overwrite 1)\n") +
         "  --list        list the files inside and stop\n"
         "  --check       test every file inside (decode it, check its CRC) and stop\n"
         "  --noexec      extract only: run no Presetup or Setup program of the script and\n"
         "                make no shortcut (nor a start-up entry)\n"
         "  --quiet       show nothing but errors (a licence is still shown to accept)\n"
         "  --help        this text\n"
         "  --            end of these options (a word beginning with -- before it must be\n"
         "                one of them)\n" +
         (text ? "  -s or /s      silent: no questions about the destination or the licence; the\n"
                 "                destination is the script's\n"
                 "Everything after these options (-s included) is handed to the Setup program.\n"
               : "  -s or /s      silent, as an argument of its own: no questions about the\n"
                 "                destination or the licence; the destination is the script's\n"
                 "Everything after these options (-s included) is handed to the Setup program,\n"
                 "each argument as it is.\n") +
         "-s does not answer the question about files that exist already: it is asked on a\n"
         "terminal, and without one each such file is kept and named; -y replaces them.\n\n"
         "Exit codes: 0 done, 1 warning (nothing extracted, a folder that cannot be used),\n"
         "2 fatal error or bad option, 3 CRC error (damaged archive or wrong password),\n"
         "5 write error, 6 open error, 8 out of memory, 9 cannot create a file,\n"
         "255 broken off (Ctrl+C, a declined licence, a question answered No)" +
         (text ? ".\n"
               : ".\nA Setup program that cannot be started ends the installer with 6; one that\n"
                 "ends with a code other than 0 ends it with that code (128 + the signal number\n"
                 "when a signal ended it).\n");
}
