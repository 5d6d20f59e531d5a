// The console implementation of the user-interface seam, used by the archiver and the POSIX
// self-extractor: lines go to standard output (errors to standard error), progress is a bar
// on standard error when that is a terminal, and the questions are asked on the terminal.
// Without a terminal nothing is asked: the standing answers apply, or the safe choice (skip,
// no password, no next volume, no retry).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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
  void SetCaption(int window, const char* text) override;
  void SetDestinationItems(const char* shown, const char* first, const char* second) override;
  bool AskYesNo(const char* text, const char* title) override;
  // The text on standard output, "<br>" and CR LF as line ends, control characters escaped;
  // the licence is paged on a terminal.
  void ShowText(int window, const char* text) override;

  // The self-extractor's own questions. The licence: shown, then accepted or declined (declined
  // when there is no terminal to answer on). The destination: Enter keeps the one shown; false
  // when the user broke off.
  bool AskLicence(const char* text);
  bool AskDestination();
  const char* Caption() const { return caption_; }
  const char* Destination() const { return destination_; }

  // The size of the whole work in bytes: the progress line then also shows bytes, speed and
  // time left. Starts the clock.
  void SetProgressTotal(uint64_t bytes);
  // Progress by bytes done of that total.
  void ShowBytesDone(uint64_t done);

  // A password known before the run (from a file); the prompt is then never shown.
  void SetPassword(const Password& password) { password_.CopyFrom(password); }

  bool quiet = false;       // no "Extracting" lines and no progress bar
  bool testing = false;     // the run decodes and checks only: "Testing" lines
  bool linesOnStderr = false;  // standard output carries something of its own (JSON)
  bool replaceAll = false;  // standing answers to the replace question
  bool skipAll = false;
  int errorLines = 0;

 // Removes the progress line, before a line of one's own on standard error.
  void ClearProgress();
  // When the work is done: the progress line, if one is shown, at 100 % and ended, so that
  // what comes next (a Setup program's output, the shell's prompt) starts on a line of its own.
  void EndProgress();

 private:

  bool cancelled_ = false;
  bool interactive_;
  char startFolder_[1024];  // the current folder when the run began
  int shownPercent_ = -1;
  uint64_t progressTotal_ = 0;
  uint64_t bytesDone_ = 0;
  double progressStart_ = 0;    // seconds on the steady clock
  double progressShownAt_ = 0;  // when the line was last written
  Password password_;
  char caption_[4096] = {};
  char licenceCaption_[4096] = {};
  char destination_[1024] = {};
};

// The destination question: the folder as the user reads and types it.
std::string DestinationPrompt(const char* destination);
