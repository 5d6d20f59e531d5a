// Start-up steps of a run that need no windows.
#include "driver/sfx_start.h"

#include "driver/command_line.h"
#include "driver/message_table.h"
#include "driver/sfx_run.h"
#include "platform/charset.h"
#include "platform/environment.h"

namespace {
// What follows the command line.
void FindOwnFile() {
  SfxRun& run = CurrentRun();
  GetModulePath(run.modulePath, sizeof run.modulePath);
  SetEnvironmentValue("sfxname", run.modulePath);
  LoadMessageTable(run.modulePath);
}
}  // namespace

void StartRun(const char* commandLine) {
  BuildDbcsTable();
  ApplyCommandLine(commandLine);
  FindOwnFile();
}

void StartRun(const char* const* tailWords, int tailCount) {
  BuildDbcsTable();
  ApplyArguments(tailWords, tailCount);
  FindOwnFile();
}
