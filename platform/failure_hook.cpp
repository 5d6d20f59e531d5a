#include "platform/failure_hook.h"

#include <cstdlib>

namespace {
class AbortingHandler : public FailureHandler {
 public:
  void OpenFailed(const char*) override {}
  void CreateFailed(const char*) override {}
  bool AskWriteRetry(const char*) override { return false; }
  [[noreturn]] void ReadFailed(const char*) override { std::abort(); }
  [[noreturn]] void WriteFailed(const char*) override { std::abort(); }
  [[noreturn]] void SeekFailed(const char*) override { std::abort(); }
  [[noreturn]] void CloseFailed(const char*) override { std::abort(); }
  [[noreturn]] void OutOfMemory() override { std::abort(); }
};

FailureHandler* g_handler = nullptr;
}  // namespace

void SetFailureHandler(FailureHandler* handler) { g_handler = handler; }

FailureHandler& Failures() {
  static AbortingHandler aborting;
  return g_handler != nullptr ? *g_handler : aborting;
}
