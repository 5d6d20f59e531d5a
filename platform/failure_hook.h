// What the platform layer does when a file operation or an allocation fails. The platform
// cannot report to the user or end a run itself; the error reporter installs a handler at
// start-up. Until one is installed, open and create failures go unreported, a failed write is
// not retried and the fatal failures end the process at once.
#pragma once

class FailureHandler {
 public:
  virtual ~FailureHandler() = default;
  // Reported; the caller goes on.
  virtual void OpenFailed(const char* name) = 0;
  virtual void CreateFailed(const char* name) = 0;
  // True to try a failed write again.
  virtual bool AskWriteRetry(const char* name) = 0;
  // These end the run; they never return.
  [[noreturn]] virtual void ReadFailed(const char* name) = 0;
  [[noreturn]] virtual void WriteFailed(const char* name) = 0;
  [[noreturn]] virtual void SeekFailed(const char* name) = 0;
  [[noreturn]] virtual void CloseFailed(const char* name) = 0;
  [[noreturn]] virtual void OutOfMemory() = 0;
};

// null goes back to the default handler.
void SetFailureHandler(FailureHandler* handler);
FailureHandler& Failures();
