/*
 * Keeps the installed UserInterface behind UI() and falls back to a quiet one while none is set.
 * ReportError and ReportErrorV look up a text by id. ReportFormatted drops empty texts and
 * anything arriving after the run has ended, then formats the rest with FormatNamesMessageV so
 * names take the shown separator. ProgressPercent turns byte counts into a bar position.
 */
#include "report/user_interface.h"

#include <cstdarg>

#include "report/display_text.h"
#include "report/messages.h"

namespace {
// Used until a front end installs its own: logs nothing, never asks, never cancels.
class QuietInterface : public UserInterface {
 public:
  void LogLine(const char*) override {}
  void LogErrorLine(const char*) override {}
  bool AnnounceFile(const char*, bool) override { return active_; }
  void ShowProgress(int) override {}
  bool IsRunActive() override { return active_; }
  // After a cancel, IsRunActive and AnnounceFile both report false, so error messages stop too.
  void RequestCancel() override { active_ = false; }
  void DispatchOneMessage() override {}
  bool AskRetry(const char*, const char*) override { return false; }
  char AskReplace(char*, size_t, uint32_t, uint32_t) override { return 'N'; }
  bool AskPassword(const char*, Password& password) override {
    password.Clear();
    return false;
  }
  int AskNextVolume(char*, size_t) override { return 0; }
  void FatalStop() override {}

 private:
  bool active_ = true;
};

UserInterface* g_ui = nullptr;

void ReportFormatted(const char* format, va_list args) {
  // An id without text gives "", which shows nothing; so does any message after a cancel.
  if (format == nullptr || format[0] == 0 || !UI().IsRunActive()) return;
  char line[1025];
  FormatNamesMessageV(line, sizeof line, format, args);
  UI().LogErrorLine(line);
}
}  // namespace

int ProgressPercent(uint64_t done64, uint64_t total64) {
  uint32_t done = static_cast<uint32_t>(done64);
  uint32_t total = static_cast<uint32_t>(total64);
  // Only done is tested, but both are shifted. For 3,000,000 of 6,000,000 this gives
  // 11718*100/23437 = 49.
  if (done > 1000000) {
    done >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  // Done beyond total is capped at 100.
  if (done > total) return 100;
  return static_cast<int>(done * 100u / total);
}

UserInterface& UI() {
  static QuietInterface quiet;
  // The pointer is not owned. SetUserInterface(nullptr) returns to the quiet interface.
  return g_ui != nullptr ? *g_ui : quiet;
}

void SetUserInterface(UserInterface* ui) { g_ui = ui; }

void ReportError(int id, ...) {
  va_list args;
  va_start(args, id);
  ReportFormatted(LoadText(id), args);
  va_end(args);
}

void ReportErrorV(int id, va_list args) { ReportFormatted(LoadText(id), args); }

void ReportErrorText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportFormatted(format, args);
  va_end(args);
}
