// The console implementation of the user-interface seam, used by the archiver and the POSIX
// self-extractor: lines go to standard output (errors to standard error), progress is a bar
// on standard error when that is a terminal, and the questions are asked on the terminal.
// Without a terminal nothing is asked: the standing answers apply, or the safe choice (skip,
// no password, no next volume, no retry).
#pragma once
#include <cstddef>
#include <cstdint>

#include "report/user_interface.h"

class ConsoleInterface : public UserInterface {
 public:
  ConsoleInterface();
  ~ConsoleInterface() override;

  void LogLine(const char* text) override;
  void LogErrorLine(const char* text) override;
  bool AnnounceFile(const char* name, bool skipped) override;
  void ShowProgress(int percent) override;
  bool IsRunActive() override;
  void RequestCancel() override { cancelled_ = true; }
  void DispatchOneMessage() override {}
  bool AskRetry(const char* text, const char* caption) override;
  char AskReplace(char* name, size_t nameSize, uint32_t newSize, uint32_t newDosTime) override;
  bool AskPassword(const char* fileName, Password& password) override;
  int AskNextVolume(char* name, size_t size) override;
  void FatalStop() override;

  // A password known before the run (from a file); the prompt is then never shown.
  void SetPassword(const Password& password) { password_.CopyFrom(password); }

  bool quiet = false;       // no "Extracting" lines and no progress bar
  bool replaceAll = false;  // standing answers to the replace question
  bool skipAll = false;
  int errorLines = 0;

 private:
  void ClearProgress();

  bool cancelled_ = false;
  bool interactive_;
  int shownPercent_ = -1;
  Password password_;
};
