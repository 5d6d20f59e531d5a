// Set-up every test process shares: platform failures reach the error reporter, as they do in
// the programs.
#include "report/error_reporter.h"

namespace {
[[maybe_unused]] const bool g_installed = (InstallErrorReporter(), true);
}  // namespace
