// What the platform layer does when a file operation or an allocation fails. The platform
// cannot report to the user or end a run itself; the error reporter installs its handlers at
// start-up. Until then open and create failures go unreported, a failed write is not retried
// and the fatal failures end the process at once.
#pragma once

struct FailureHooks {
  // Reported; the caller goes on.
  void (*openFailed)(const char* name);
  void (*createFailed)(const char* name);
  // True to try a failed write again.
  bool (*askWriteRetry)(const char* name);
  // These end the run and must not return.
  void (*readFailed)(const char* name);
  void (*writeFailed)(const char* name);
  void (*seekFailed)(const char* name);
  void (*closeFailed)(const char* name);
  void (*outOfMemory)();
};

// null goes back to the defaults.
void SetFailureHooks(const FailureHooks* hooks);
const FailureHooks& Failures();

// The fatal hooks, with the process ended should one return after all.
[[noreturn]] void FailRead(const char* name);
[[noreturn]] void FailWrite(const char* name);
[[noreturn]] void FailSeek(const char* name);
[[noreturn]] void FailClose(const char* name);
[[noreturn]] void FailAllocation();
