// The user-interface seam. The archive and extraction code talk to the user only through these
// operations; the front ends in driver/ implement them (today the console one, on the
// terminal). Install one implementation at start-up with SetUserInterface.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "crypt/password.h"

// The windows the install script acts on.
enum UiWindow : int {
  kStartWindow = 0,    // the start dialog (the console: the run's own output)
  kLicenceWindow = 1,  // the licence dialog
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  virtual void LogLine(const char* text) = 0;
  // A highlighted error line; counted by the implementation.
  virtual void LogErrorLine(const char* text) = 0;
  // "Extracting %s" or "Skipping %s"; returns false once the run is no longer active.
  virtual bool AnnounceFile(const char* name, bool skipped) = 0;
  virtual void ShowProgress(int percent) = 0;
  // Whether the run may go on (the user has not cancelled, the program is not closing).
  virtual bool IsRunActive() = 0;
  // Marks the run as cancelled by the user.
  virtual void RequestCancel() = 0;
  // Handles at most one pending window message (nothing on a console).
  virtual void DispatchOneMessage() = 0;
  // The Retry/Cancel question after a failed write; true for Retry.
  virtual bool AskRetry(const char* text, const char* caption) = 0;
  // The existing file name is in name (nameSize bytes). Answers 'Y' replace (the existing
  // file's attributes are cleared), 'N' skip, 'R' rename (name holds the new name) or 'C'
  // cancel. newSize and newDosTime describe the entry about to be written. Standing "all"
  // answers are kept by the implementation.
  virtual char AskReplace(char* name, size_t nameSize, uint32_t newSize,
                          uint32_t newDosTime) = 0;
  // Asks once per run; later calls reuse the answer. False when no password was given.
  virtual bool AskPassword(const char* fileName, Password& password) = 0;
  // 1 with a (possibly edited) volume name in name, or 0 to give up.
  virtual int AskNextVolume(char* name, size_t size) = 0;
  // The driver's last step of a fatal exit: let the user read the messages, clean up.
  virtual void FatalStop() = 0;

  // What the install script changes in the windows. A front end without such windows (the
  // archiver) keeps these defaults: nothing shown, every question answered No.
  virtual void SetCaption(int window, const char* text) {}
  // The destination box shows shown; its list holds first and, when not null, second.
  virtual void SetDestinationItems(const char* shown, const char* first, const char* second) {}
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(const char* text, const char* title) { return false; }
  // Shows the script's text (HTML-like, lines joined by "<br>") or the licence in a window.
  virtual void ShowText(int window, const char* text) {}
};

// The progress bar position for done of total bytes: both are taken as their low 32 bits and
// scaled down by 8 bits above 1,000,000 so that the product below cannot overflow.
int ProgressPercent(uint64_t done, uint64_t total);

// The installed implementation (a quiet default until one is installed).
UserInterface& UI();
void SetUserInterface(UserInterface* ui);

// Formats the string-table text of id with the arguments and logs it as an error line while
// the run is active; nothing for an id without text. Every %s argument is a name, shown with
// the system's separator.
void ReportError(int id, ...);
void ReportErrorV(int id, va_list args);
// The same with an explicit format text.
void ReportErrorText(const char* format, ...);
