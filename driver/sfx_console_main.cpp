// kelvox-sfx: the console self-extractor. Finds the archive joined to its own file and
// extracts everything into the current folder, asking its questions on the terminal. The exit
// status is the error reporter's code (255 when the user broke off and nothing else was
// recorded).
#include <cstdio>
#include <cstring>

#include "driver/command_line.h"
#include "driver/console_ui.h"
#include "driver/message_table.h"
#include "driver/sfx_run.h"
#include "extract/error_reporter.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/environment.h"
#include "platform/terminal.h"

namespace {

// Rebuilds the command line from the arguments the way the system shows it: the quoted
// program name, then each argument after a blank.
void BuildCommandLine(int argc, char** argv, char* out, size_t size) {
  size_t at = static_cast<size_t>(std::snprintf(out, size, "\"%s\"", argv[0]));
  for (int i = 1; i < argc && at + 1 < size; ++i)
    at += static_cast<size_t>(std::snprintf(out + at, size - at, " %s", argv[i]));
}

int Run(int argc, char** argv, ConsoleInterface& ui) {
  BuildDbcsTable();
  char commandLine[4096];
  BuildCommandLine(argc, argv, commandLine, sizeof commandLine);
  ParseCommandLine(commandLine, Run_(), Settings());
  if (!GetModulePath(Run_().modulePath, sizeof Run_().modulePath)) {
    std::fprintf(stderr, "kelvox-sfx: cannot find the program's own file\n");
    return ExitOpen;
  }
  SetEnvironment("sfxname", Run_().modulePath);
  LoadMessageTable(Run_().modulePath);
  ui.quiet = Settings().silentMode != 0;

  Errors().Reset();
  ExtractOptions options;
  options.command = 'X';
  options.fileMasks.Add("*");
  options.archiveNames.Add(Run_().modulePath);
  options.restoreSecurity = true;
  Run_().extracting = true;
  {
    Extractor extractor;
    extractor.RunExtraction(options);
  }
  Run_().extracting = false;
  if (Errors().exitCode == 0 && !ui.IsRunActive()) Errors().RecordError(ExitUserBreak);
  return Errors().exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  InstallInterruptHandler();
  ConsoleInterface ui;
  SetUserInterface(&ui);
  int code;
  try {
    code = Run(argc, argv, ui);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  WipeRunPassword();
  return code;
}
