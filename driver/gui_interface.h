// The Windows installer's implementation of the user-interface seam: the start dialog's text
// pane as message window (plain lines, bold dark-red error lines), its progress bar, the
// replace, rename, password and next-volume prompts, and message boxes. Every operation runs on
// the one GUI thread; the long ones handle one pending window message so that Cancel works.
#pragma once
#include "report/user_interface.h"

class WindowsInterface : public UserInterface {
 public:
  void LogLine(const char* text) override;
  void LogErrorLine(const char* text) override;
  bool AnnounceFile(const char* name, bool skipped) override;
  void ShowProgress(int percent) override;
  bool IsRunActive() override;
  void RequestCancel() override;
  void DispatchOneMessage() override;
  bool AskRetry(const char* text, const char* caption) override;
  char AskReplace(char* name, size_t nameSize, uint32_t newSize, uint32_t newDosTime) override;
  bool AskPassword(const char* fileName, Password& password) override;
  int AskNextVolume(char* name, size_t size) override;
  void FatalStop() override;
  void SetCaption(int window, const char* text) override;
  void SetDestinationItems(const char* shown, const char* first, const char* second) override;
  bool AskYesNo(const char* text, const char* title) override;
  void ShowText(int window, const char* text) override;
};

// Formats a byte count with the user's thousands separator ("1,234,567"), at most 20
// characters; out holds at least 32 bytes.
void FormatSizeNumber(uint32_t size, char* out);
