/*
 * Terminal front end for extraction. Messages go to stdout, or to stderr when linesOnStderr is
 * set, and errors go to stderr, each line with its control characters escaped. A percent line on
 * stderr is redrawn in place with a carriage return and an erase-to-end escape; shownPercent_
 * records whether it is on screen, and the output paths call ClearProgress first so text does not
 * land inside it. Questions are read with ReadTerminalLine only when stdin was a terminal at
 * construction; otherwise they get a fixed answer without reading. Cancel answers and interrupts
 * set cancelled_, which IsRunActive reports from then on.
 */
#include "driver/console_ui.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "crypt/secure_wipe.h"
#include "driver/copy_cut.h"
#include "driver/progress_line.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/time_value.h"
#include "report/display_text.h"
#include "report/messages.h"

// Whether questions can be asked is fixed here; the start folder is kept for relative volume names
// and left empty when it cannot be read, which turns that joining off.
ConsoleInterface::ConsoleInterface() : interactive_(StdinIsTerminal()) {
  if (!CurrentFolder(startFolder_, sizeof startFolder_)) startFolder_[0] = 0;
}

ConsoleInterface::~ConsoleInterface() = default;

// shownPercent_ below zero means no progress line is on screen, so nothing is erased twice.
void ConsoleInterface::ClearProgress() {
  if (shownPercent_ >= 0) {
    std::fputs("\r\033[K", stderr);
    shownPercent_ = -1;
  }
}

namespace {
// A name as the user reads it: the system's separator, control characters shown, not obeyed.
void ShownName(const char* name, char* out, size_t size) {
  char path[1100];
  ShownPath(name, path, sizeof path);
  EscapeControlCharacters(path, out, size);
}

// Every line reaches the terminal with its control characters shown, not obeyed; a line feed
// of the text's own starts a new line. Names have their separator already (ShownName,
// FormatNamesMessage); the rest is shown as written.
void PrintLine(FILE* out, const char* text) {
  // Splits at each line feed and escapes the pieces separately, so the feeds themselves are not
  // escaped; a text ending in a line feed prints one more, empty line.
  for (;;) {
    const char* end = std::strchr(text, '\n');
    std::string line(text, end != nullptr ? end : text + std::strlen(text));
    char shown[4200];
    EscapeControlCharacters(line.c_str(), shown, sizeof shown);
    std::fprintf(out, "%s\n", shown);
    if (end == nullptr) break;
    text = end + 1;
  }
}
}  // namespace

void ConsoleInterface::LogLine(const char* text) {
  ClearProgress();
  // The flush keeps this output in order with the progress line and the errors on stderr.
  FILE* out = linesOnStderr ? stderr : stdout;
  PrintLine(out, text);
  std::fflush(out);
}

void ConsoleInterface::LogErrorLine(const char* text) {
  // A null text counts an error without printing one; an empty text neither prints nor counts.
  if (text == nullptr) {
    ++errorLines;
    return;
  }
  if (text[0] == 0) return;
  ClearProgress();
  // stdout is flushed first so that earlier lines appear before this error.
  std::fflush(stdout);
  PrintLine(stderr, text);
  ++errorLines;
}

bool ConsoleInterface::AnnounceFile(const char* name, bool skipped) {
  if (!quiet) {
    char line[1100];
    FormatNamesMessage(line, sizeof line, LoadText(skipped ? kMsgSkipping : testing ? kMsgTesting : kMsgExtracting), name);
    LogLine(line);
  }
  // The answer lets the caller stop before this file once the run is cancelled.
  return IsRunActive();
}

namespace {
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void ConsoleInterface::SetProgressTotal(uint64_t bytes) {
  progressTotal_ = bytes;
  bytesDone_ = 0;
  progressStart_ = progressShownAt_ = SteadySeconds();
}

void ConsoleInterface::ShowBytesDone(uint64_t done) {
  bytesDone_ = done;
  // Capped at 100, and 0 without a total: 150 of 100 bytes shows 100.
  int percent = progressTotal_ == 0 ? 0 : static_cast<int>(done * 100 / progressTotal_);
  ShowProgress(percent > 100 ? 100 : percent);
}

void ConsoleInterface::ShowProgress(int percent) {
  if (quiet || !StderrIsTerminal()) return;
  // Without a total the time stays 0, and the line is redrawn only when the percent changes.
  double now = progressTotal_ != 0 ? SteadySeconds() : 0;
  // With a total the speed changes between percents too: the line is renewed every half second.
  if (percent == shownPercent_ && (progressTotal_ == 0 || now - progressShownAt_ < 0.5)) return;
  shownPercent_ = percent;
  progressShownAt_ = now;
  // With no byte count reported the amount is estimated: a total of 1050 at 37 percent gives 1050
  // / 100 * 37 = 370.
  uint64_t done = bytesDone_ != 0 ? bytesDone_ : progressTotal_ / 100 * percent;
  std::string line = FormatProgressLine(percent, done, progressTotal_, now - progressStart_);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
}

void ConsoleInterface::EndProgress() {
  if (shownPercent_ < 0) return;
  // The last line is drawn at 100 percent and ended with a line feed, so it stays on screen.
  std::string line = FormatProgressLine(100, progressTotal_, progressTotal_,
                                        progressTotal_ != 0 ? SteadySeconds() - progressStart_ : 0);
  std::fprintf(stderr, "\r%s\033[K\n", line.c_str());
  std::fflush(stderr);
  shownPercent_ = -1;
}

bool ConsoleInterface::IsRunActive() {
  // Once set, cancellation stays, whether it came from an interrupt or from an answer.
  if (InterruptRequested()) cancelled_ = true;
  return !cancelled_;
}

bool ConsoleInterface::AskRetry(const char* text, const char* caption) {
  // Nobody to answer: no question. The failure is reported once, by the caller that gives up.
  if (!interactive_) return false;
  ClearProgress();
  char line[2100];
  std::snprintf(line, sizeof line, "%s: %s", caption, text);
  PrintLine(stderr, line);
  char answer[16];
  // End of input counts as Cancel, and so does any answer not starting with r or R.
  if (!ReadTerminalLine("[R]etry or [C]ancel? ", answer, sizeof answer, true)) return false;
  return std::tolower(static_cast<unsigned char>(answer[0])) == 'r';
}

char ConsoleInterface::AskReplace(char* name, size_t nameSize, uint32_t newSize,
                                  uint32_t newDosTime) {
  for (;;) {
    char choice;
    // Sticky answers come first: All replaces without asking, and Never keeps the file.
    if (replaceAll) {
      choice = 'y';
    } else if (skipAll) {
      choice = 'n';
    } else if (!interactive_) {
      // Nobody to ask: the existing file stays, and the user is told so.
      char line[1100];
      FormatNamesMessage(line, sizeof line, "Keeping the existing file %s", name);
      LogLine(line);
      choice = 'n';
    } else {
      ClearProgress();
      TimeValue when;
      when.SetFromDosTime(newDosTime);
      char shown[4200];
      ShownName(name, shown, sizeof shown);
      std::fprintf(stderr,
                   "The file %s already exists.\nReplace it with the one of %u bytes from "
                   "%04u-%02u-%02u %02u:%02u:%02u?\n",
                   shown, newSize, when.year, when.month, when.day, when.hour, when.minute,
                   when.second);
      char answer[16];
      if (!ReadTerminalLine("[Y]es, [A]ll, [N]o, n[E]ver, [R]ename, [C]ancel: ", answer,
                            sizeof answer, true))
        answer[0] = 'c';
      // Only the first character counts, in either case, and end of input has been made 'c'; a
      // letter not in the list asks again.
      choice = static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
    }
    switch (choice) {
      case 'a':
        replaceAll = true;
        // fall through
      case 'y':
        // The attributes of the existing file are cleared before Yes is returned.
        ClearAttributes(name, nullptr);
        return 'Y';
      case 'e':
        skipAll = true;
        // fall through
      case 'n':
        return 'N';
      case 'r': {
        char newName[80];  // a new name holds at most 79 characters
        if (ReadTerminalLine("New name: ", newName, sizeof newName, true) && newName[0] != 0) {
          // The new name replaces name in place, cut to nameSize - 1 bytes.
          std::strncpy(name, newName, nameSize - 1);
          name[nameSize - 1] = 0;
          return 'R';
        }
        continue;  // an empty name asks again
      }
      case 'c':
        cancelled_ = true;
        return 'C';
      default:
        continue;
    }
  }
}

bool ConsoleInterface::AskPassword(const char* fileName, Password& password) {
  // The first password entered is kept in password_ and given for every later file without asking
  // again.
  if (password_.IsEmpty()) {
    if (!interactive_) {
      ClearProgress();
      char line[1200];
      FormatNamesMessage(line, sizeof line, "A password is needed for %s", fileName);
      PrintLine(stderr, line);
      password.Clear();
      cancelled_ = true;
      return false;
    }
    char shown[1100];
    ShownName(fileName, shown, sizeof shown);
    char prompt[1200];
    std::snprintf(prompt, sizeof prompt, "Enter password for %s: ", shown);
    ClearProgress();
    // A failed read ends the run as cancelled, and both copies are cleared.
    if (!ReadTerminalLine(prompt, password_.Buffer(), Password::kSize, false)) {
      password_.Clear();
      password.Clear();
      cancelled_ = true;
      return false;
    }
  }
  password.CopyFrom(password_);
  // An empty entry copies an empty password and returns false without cancelling.
  return !password.IsEmpty();
}

int ConsoleInterface::AskNextVolume(char* name, size_t size) {
  ClearProgress();
  char line[1200];
  FormatNamesMessage(line, sizeof line, "The next volume is required: %s", name);
  // Named even when nobody can answer, so that whoever runs a script knows what is missing.
  PrintLine(stderr, line);
  if (!interactive_) {
    PrintLine(stderr, "No terminal to answer on: taken as Cancel.");
    return 0;
  }
  char answer[1024];
  if (!ReadTerminalLine("Volume name (empty to use it as shown, . to cancel): ", answer,
                        sizeof answer, true))
    return 0;
  // A single dot cancels; an empty answer keeps name as it is and returns 1.
  if (std::strcmp(answer, ".") == 0) return 0;
  if (answer[0] != 0) {
    // A relative name is taken from the folder the user started in, not from the destination
    // folder that extraction has moved into.
    bool relative = !IsPathSeparator(answer[0]) && answer[1] != ':' && startFolder_[0] != 0;
    if (relative)
      std::snprintf(name, size, "%s\\%s", startFolder_, answer);
    else
      std::snprintf(name, size, "%s", answer);
  }
  return 1;
}

void ConsoleInterface::FatalStop() { ClearProgress(); }

void ConsoleInterface::SetCaption(int window, const char* text) {
  if (window == kLicenceWindow)
    CopyCut(licenceCaption_, sizeof licenceCaption_, text);
  else
    CopyCut(caption_, sizeof caption_, text);
}

// Only the shown form is kept; the other two items are not used.
void ConsoleInterface::SetDestinationItems(const char* shown, const char*, const char*) {
  CopyCut(destination_, sizeof destination_, shown);
}

bool ConsoleInterface::AskYesNo(const char* text, const char* title) {
  ClearProgress();
  if (title[0] != 0) PrintLine(stderr, title);
  PrintLine(stderr, text);  // the question may hold line feeds of its own
  if (!interactive_) {
    PrintLine(stderr, "No terminal to answer on: taken as No.");
    return false;
  }
  for (;;) {
    char answer[16];
    if (!ReadTerminalLine("[Y]es or [N]o? ", answer, sizeof answer, true)) return false;
    int c = std::tolower(static_cast<unsigned char>(answer[0]));
    if (c == 'y' || c == 'n') return c == 'y';
  }
}

void ConsoleInterface::ShowText(int window, const char* text) {
  ClearProgress();
  if (window == kLicenceWindow && licenceCaption_[0] != 0) PrintLine(stdout, licenceCaption_);
  const int kPageLines = 20;
  // Only licence text is paged, and only when someone can answer the pause.
  bool paging = window == kLicenceWindow && interactive_;
  int shown = 0;
  const char* p = text;
  while (*p != 0) {
    // A line ends at CR LF, LF, CR or "<br>" (any case).
    const char* end = p;
    size_t skip = 0;
    while (*end != 0) {
      if (*end == '\r') {
        skip = end[1] == '\n' ? 2 : 1;
        break;
      }
      if (*end == '\n') {
        skip = 1;
        break;
      }
      // OR with 0x20 lowers a letter, so <br>, <BR> and <Br> all end a line; a NUL after '<' fails
      // the first comparison, so nothing past the end is read.
      if (end[0] == '<' && (end[1] | 0x20) == 'b' && (end[2] | 0x20) == 'r' && end[3] == '>') {
        skip = 4;
        break;
      }
      ++end;
    }
    std::string line(p, end);
    PrintLine(stdout, line.c_str());
    p = end + skip;
    // Pauses after every 20 lines while text remains; q or end of input turns paging off for the
    // rest.
    if (paging && ++shown % kPageLines == 0 && *p != 0) {
      std::fflush(stdout);
      char answer[16];
      if (!ReadTerminalLine("-- more: Enter to go on, q to stop paging -- ", answer, sizeof answer,
                            true) ||
          std::tolower(static_cast<unsigned char>(answer[0])) == 'q')
        paging = false;
    }
  }
  std::fflush(stdout);
}

bool ConsoleInterface::AskLicence(const char* text) {
  ShowText(kLicenceWindow, text);
  if (!interactive_) {
    PrintLine(stderr,
              "The licence was declined: there is no terminal to accept it on. Run the "
              "installer from a terminal to read and accept it.");
    return false;
  }
  for (;;) {
    char answer[16];
    if (!ReadTerminalLine("Do you accept the licence? [Y]es or [N]o: ", answer, sizeof answer,
                          true))
      return false;
    int c = std::tolower(static_cast<unsigned char>(answer[0]));
    if (c == 'y' || c == 'n') return c == 'y';
  }
}

bool ConsoleInterface::AskDestination() {
  // Without a terminal the destination stays as it is and true is returned.
  if (!interactive_) return true;
  char answer[1024];
  std::string prompt = DestinationPrompt(destination_);
  if (!ReadTerminalLine(prompt.c_str(), answer, sizeof answer, true)) return false;
  // An empty answer keeps the shown destination; end of input has already returned false.
  if (answer[0] != 0) CopyCut(destination_, sizeof destination_, answer);
  return true;
}

// The current destination, with the system's separators and its control characters escaped, is
// shown in brackets as the default.
std::string DestinationPrompt(const char* destination) {
  char shown[1200];
  ShownName(destination, shown, sizeof shown);
  return std::string("Destination folder [") + shown + "]: ";
}
