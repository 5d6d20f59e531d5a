// A user interface for tests: records every line, answers prompts from preset values.
#pragma once
#include <string>
#include <vector>

#include "report/user_interface.h"

class CaptureInterface : public UserInterface {
 public:
  CaptureInterface() { SetUserInterface(this); }
  ~CaptureInterface() override { SetUserInterface(nullptr); }

  void LogLine(const char* text) override { lines.push_back(text); }
  void LogErrorLine(const char* text) override {
    ++errorLines;
    if (text != nullptr) errors.push_back(text);
  }
  bool AnnounceFile(const char* name, bool skipped) override {
    announced.push_back(std::string(skipped ? "Skipping " : "Extracting ") + name);
    return true;
  }
  void ShowProgress(int) override {}
  bool IsRunActive() override { return true; }
  void RequestCancel() override {}
  void DispatchOneMessage() override {}
  bool AskRetry(const char*, const char*) override { return false; }
  // Answers from replaceAnswers in turn ('N' once they run out); 'R' renames to renameTo.
  char AskReplace(char* name, size_t size, uint32_t, uint32_t) override;
  bool AskPassword(const char*, Password& password) override;
  // Records the name asked for; answers with volumeAnswers in turn (the name typed), then
  // cancels.
  int AskNextVolume(char* name, size_t size) override;
  void FatalStop() override {}
  void SetCaption(int window, const char* text) override {
    (window == kLicenceWindow ? licenceCaption : caption) = text;
  }
  void SetDestinationItems(const char* shown, const char* first, const char* second) override {
    destination = shown;
    destinationItems.assign({first});
    if (second != nullptr) destinationItems.push_back(second);
  }
  // Answers from yesNoAnswers in turn (No once they run out).
  bool AskYesNo(const char* text, const char* title) override;
  void ShowText(int window, const char* text) override {
    shownTexts.push_back(std::to_string(window) + ":" + text);
  }

  // All plain lines joined by '\n'.
  std::string Text() const;

  std::vector<std::string> lines;
  std::vector<std::string> errors;
  std::vector<std::string> announced;
  int errorLines = 0;
  std::string replaceAnswers;
  std::string renameTo;
  std::vector<std::string> replaceQuestions;
  std::string password;  // given when asked; empty means "cancelled"
  int passwordQuestions = 0;
  std::string caption, licenceCaption, destination;
  std::vector<std::string> destinationItems;
  std::vector<std::string> questions;  // "title|text" of each yes/no question
  std::string yesNoAnswers;            // 'Y' or 'N' per question
  std::vector<std::string> shownTexts;  // "window:text"
  std::vector<std::string> volumeQuestions;
  std::vector<std::string> volumeAnswers;
};
