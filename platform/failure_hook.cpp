/*
 * Keeps the process-wide failure handlers. Failures() returns the table given to SetFailureHooks,
 * or the built-in defaults while none is set. Each Fail function calls its hook and then aborts,
 * so a fatal hook that returns still ends the process.
 */
#include "platform/failure_hook.h"

#include <cstdlib>

namespace {
void Ignore(const char*) {}
bool NoRetry(const char*) { return false; }
void Abort(const char*) { std::abort(); }
void AbortNoName() { std::abort(); }

const FailureHooks kDefaults = {Ignore, Ignore, NoRetry, Abort, Abort, Abort, Abort, AbortNoName};
const FailureHooks* g_hooks = nullptr;
}  // namespace

void SetFailureHooks(const FailureHooks* hooks) { g_hooks = hooks; }

const FailureHooks& Failures() { return g_hooks != nullptr ? *g_hooks : kDefaults; }

void FailRead(const char* name) {
  Failures().readFailed(name);
  std::abort();
}

void FailWrite(const char* name) {
  Failures().writeFailed(name);
  std::abort();
}

void FailSeek(const char* name) {
  Failures().seekFailed(name);
  std::abort();
}

void FailClose(const char* name) {
  Failures().closeFailed(name);
  std::abort();
}

void FailAllocation() {
  Failures().outOfMemory();
  std::abort();
}
