// kelvox-sfx: the console self-extractor. Finds the archive joined to its own file and
// extracts everything into the current folder, asking its questions on the terminal. The exit
// status is the error reporter's code (255 when the user broke off and nothing else was
// recorded).
#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "crypt/crypt_key.h"
#include "driver/console_ui.h"
#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"
#include "driver/sfx_start.h"
#include "extract/archive_comment.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/environment.h"
#include "platform/terminal.h"
#include "report/error_reporter.h"

namespace {

int Run(ConsoleInterface& ui) {
  char commandLine[4096];
  GetProcessCommandLine(commandLine, sizeof commandLine);
  StartRun(commandLine);
  SfxRun& run = CurrentRun();
  if (run.modulePath[0] == 0) {
    std::fprintf(stderr, "kelvox-sfx: cannot find the program's own file\n");
    return ExitOpen;
  }
  ui.quiet = CurrentSettings().silentMode != 0;

  // The own file is checked (and its comment read) before extraction, so that a program
  // without an archive says so.
  Errors().Reset();
  {
    Archive own;
    Array<uint8_t> comment;
    if (own.OpenChecked(run.modulePath)) LoadComment(own, comment);
  }

  Errors().Reset();
  ExtractOptions options;
  options.command = 'X';
  options.fileMasks.Add("*");
  options.archiveNames.Add(run.modulePath);
  options.restoreSecurity = true;
  {
    Extractor extractor;
    extractor.RunExtraction(options);
  }
  if (Errors().exitCode == 0 && !ui.IsRunActive()) Errors().RecordError(ExitUserBreak);
  return Errors().exitCode;
}

}  // namespace

int main() {
  InstallErrorReporter();
  InstallInterruptHandler();
  ConsoleInterface ui;
  SetUserInterface(&ui);
  int code;
  try {
    code = Run(ui);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  WipeKeyCache();
  return code;
}
