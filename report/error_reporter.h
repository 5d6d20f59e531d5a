// ErrorReporter: the process exit code, kept by a severity rule so that a later, milder problem
// never hides an earlier, worse one, and the fatal path that ends a run.
//
// FatalExit unwinds instead of ending the process in place: it records the code, closes every
// open file (deleting unfinished outputs), lets the driver finish, then throws ProcessExit,
// which the program's entry point catches and returns as the exit status.
#pragma once
#include <cstdint>

enum ExitCode : int {
  kExitSuccess = 0,
  kExitWarning = 1,
  kExitFatal = 2,
  kExitCrc = 3,
  kExitWrite = 5,
  kExitOpen = 6,
  kExitMemory = 8,
  kExitCreate = 9,
  kExitUserBreak = 255,
};

// Thrown by FatalExit; carries the process exit status.
struct ProcessExit {
  int code;
};

class ErrorReporter {
 public:
  int exitCode = 0;
  int errorCount = 0;
  bool silent = false;  // no questions: a failed write is not retried

  void Reset();
  void RecordError(int code);
  // Shows the string-table message id (formatted with the arguments, while the run is
  // active) and records code: the two always go together for a problem of an entry.
  void Report(int code, int id, ...);
  [[noreturn]] void FatalExit(int code);
  [[noreturn]] void OutOfMemory();

  void LogOpenError(const char* name);
  void LogCreateError(const char* name);
  void LogReadError(const char* name);
  void LogWriteError(const char* name);
  [[noreturn]] void FatalCloseError(const char* name);
  [[noreturn]] void FatalReadError(const char* name);
  [[noreturn]] void FatalWriteError(const char* name);
  [[noreturn]] void FatalSeekError(const char* name);

  bool AskWriteRetry(const char* name);
  // Ends the run with 255 when the user has cancelled (or the process was signalled).
  void EndIfCancelled();
  // Ends the run with 255 once the user has cancelled; keeps the window responsive.
  void PollCancel();
};

// The process-wide reporter.
ErrorReporter& Errors();

// Makes the reporter the platform layer's failure handler; entry points call it first.
void InstallErrorReporter();
