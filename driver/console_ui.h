// ConsoleInterface: the user-interface seam on a terminal, for the archiver and console builds.
// Plain lines go to stdout, error lines to stderr. The prompts answer "no" for now.
#pragma once
#include "driver/user_interface.h"

class ConsoleInterface : public UserInterface {
 public:
  void LogLine(const char* text) override;
  void LogErrorLine(const char* text) override;
  bool AnnounceFile(const char* name, bool skipped) override;
  void ShowProgress(int percent) override {}
  bool IsRunActive() override { return active_; }
  void RequestCancel() override { active_ = false; }
  void DispatchOneMessage() override {}
  bool AskRetry(const char* text, const char* caption) override { return false; }
  char AskReplace(char* name, size_t nameSize, uint32_t newSize, uint32_t newDosTime) override {
    return 'N';
  }
  bool AskPassword(const char* fileName, char* password, size_t size) override;
  int AskNextVolume(char* name, size_t size) override { return 0; }
  void FatalStop() override;

  int errorLines = 0;

 private:
  bool active_ = true;
};
