/*
 * Keeps the process's exit code and error count in the one ErrorReporter that Errors() returns. It
 * also hands platform failures to that reporter through the hook table set by
 * InstallErrorReporter. Log methods only show a message, while Fatal methods first end a cancelled
 * run with 255, then show the message and call FatalExit. FatalExit records the code, closes all
 * files, lets the front end stop, and then throws ProcessExit or ends the process. PollCancel
 * turns a cancel noticed during work into the same exit.
 */
#include "report/error_reporter.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/failure_hook.h"
#include "platform/file.h"
#include "platform/system.h"
#include "report/display_text.h"
#include "report/messages.h"
#include "report/user_interface.h"

// The platform layer's failures, reported and ended the reporter's way.
void InstallErrorReporter() {
  // Static, so the table whose address is handed over stays valid after this function returns.
  static const FailureHooks hooks = {
      [](const char* name) { Errors().LogOpenError(name); },
      [](const char* name) {
        // A create failure is recorded with kExitCreate as well as shown. An open failure is only
        // shown.
        Errors().RecordError(kExitCreate);
        Errors().LogCreateError(name);
      },
      [](const char* name) { return Errors().AskWriteRetry(name); },
      [](const char* name) { Errors().FatalReadError(name); },
      [](const char* name) { Errors().FatalWriteError(name); },
      [](const char* name) { Errors().FatalSeekError(name); },
      [](const char* name) { Errors().FatalCloseError(name); },
      [] { Errors().OutOfMemory(); },
  };
  SetFailureHooks(&hooks);
}

ErrorReporter& Errors() {
  static ErrorReporter reporter;
  return reporter;
}

void ErrorReporter::Reset() {
  exitCode = 0;
  errorCount = 0;
  silent = false;
}

// Warning (1) and user break (255) replace only success, and fatal (2) replaces success or
// warning. Any other code, 0 included, overwrites. So {255,3} ends as 3, {2,255} as 2 and {9,2} as
// 9.
void ErrorReporter::RecordError(int code) {
  switch (code) {
    case kExitWarning:
    case kExitUserBreak:
      if (exitCode == kExitSuccess) exitCode = code;
      break;
    case kExitFatal:
      if (exitCode == kExitSuccess || exitCode == kExitWarning) exitCode = code;
      break;
    default:
      exitCode = code;
      break;
  }
  // The count grows on every call, even when the code is not kept.
  ++errorCount;
}

void ErrorReporter::Report(int code, int id, ...) {
  va_list args;
  va_start(args, id);
  ReportErrorV(id, args);
  va_end(args);
  RecordError(code);
}

void ErrorReporter::FatalExit(int code) {
  // Because the same rule applies here, exitCode may keep an earlier, worse code. ProcessExit
  // still carries this argument.
  RecordError(code);
  // Files are closed before FatalStop, so unfinished outputs are already gone while the front end
  // shows its last messages.
  File::CloseAll();
  UI().FatalStop();
#if defined(__cpp_exceptions)
  throw ProcessExit{code};
#else
  // A build without exceptions (the Windows installer, whose FatalStop ends the process
  // itself) has nothing to unwind to.
  std::_Exit(code);
#endif
}

void ErrorReporter::OutOfMemory() {
  // The text is logged directly, not through ReportError, so it appears even when the run is no
  // longer active.
  UI().LogErrorLine(LoadText(kMsgNotEnoughMemory));
  FatalExit(kExitMemory);
}

void ErrorReporter::LogOpenError(const char* name) { ReportError(kMsgCannotOpen, name); }
void ErrorReporter::LogCreateError(const char* name) { ReportError(kMsgCannotCreate, name); }
void ErrorReporter::LogReadError(const char* name) { ReportError(kMsgReadError, name); }
void ErrorReporter::LogWriteError(const char* name) { ReportError(kMsgWriteError, name); }

void ErrorReporter::FatalCloseError(const char* name) {
  ReportError(kMsgFileCloseError);
  FatalExit(kExitFatal);
}

// A system call cut short by an interrupt looks like an I/O error; it is the user's break.
void ErrorReporter::EndIfCancelled() {
  if (!UI().IsRunActive()) FatalExit(kExitUserBreak);
}

void ErrorReporter::FatalReadError(const char* name) {
  // A cancelled run ends with 255 without showing the read error.
  EndIfCancelled();
  LogReadError(name);
  FatalExit(kExitFatal);
}

void ErrorReporter::FatalWriteError(const char* name) {
  EndIfCancelled();
  LogWriteError(name);
  FatalExit(kExitWrite);
}

void ErrorReporter::FatalSeekError(const char* name) {
  EndIfCancelled();
  ReportError(kMsgSeekError, name);  // no text in the string table: nothing is shown
  FatalExit(kExitFatal);
}

bool ErrorReporter::AskWriteRetry(const char* name) {
  // A silent run answers Cancel without asking.
  if (silent) return false;
  char text[1024];
  FormatNamesMessage(text, sizeof text, LoadText(kMsgWriteError), name);
  // The system error is kept around the question, so the caller still sees the failed write's
  // error and not one left by the dialog.
  uint32_t lastError = GetLastSystemError();
  bool retry = UI().AskRetry(text, LoadText(kMsgErrorCaption));
  SetLastSystemError(lastError);
  return retry;
}

void ErrorReporter::PollCancel() {
  // Static, so the start tick is shared by every reporter and set on the first call of the
  // process.
  static bool started = false;
  static uint32_t firstTick = 0;
  uint32_t now = TickCount();
  if (!started) {
    started = true;
    firstTick = now;
  }
  // Unsigned subtraction stays correct across a tick wrap. Nothing is checked until more than 100
  // ticks have passed since the first call.
  if (now - firstTick <= 100) return;
  if (!UI().IsRunActive()) {
    RecordError(kExitUserBreak);
    FatalExit(kExitUserBreak);
  }
  // One pending message is handled per call while the run goes on.
  UI().DispatchOneMessage();
}
