// kelvox-sfx: the console self-extractor. Finds the archive joined to its own file, runs the
// install script of its comment the way the start window would (text and title, licence,
// temporary folder, destination question, programs before and after extraction, old files
// deleted, shortcuts), asking its questions on the terminal, and extracts everything into the
// destination. The exit status is the error reporter's code (255 when the user broke off and
// nothing else was recorded); on POSIX a Setup program that did not end well gives its own.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/console_ui.h"
#include "driver/install_run.h"
#include "driver/installer_options.h"
#include "driver/sfx_contents.h"
#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"
#include "driver/sfx_start.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/terminal.h"
#include "report/error_reporter.h"

namespace {

// The console's part of an install run: texts on standard output, the licence and the
// destination asked on the terminal.
class ConsoleFrontEnd : public InstallFrontEnd {
 public:
  ConsoleFrontEnd(ConsoleInterface& ui, const InstallerOptions& options)
      : ui_(ui), options_(options) {}

  void ShowScriptText(const char* text) override {
    if (CurrentSettings().silentMode != 1 && !options_.quiet && ui_.Caption()[0] != 0)
      ui_.LogLine(ui_.Caption());
    if (text != nullptr && !options_.quiet) ui_.ShowText(kStartWindow, text);
  }
  bool AskLicence(InstallRun& run) override {
    const char* text = run.ReadLicence();
    if (text == nullptr) return true;
    // --accept: an unattended install still leaves the licence in its log.
    bool accepted = options_.accept;
    if (accepted && !options_.quiet) ui_.ShowText(kLicenceWindow, text);
    if (!accepted) accepted = ui_.AskLicence(text);
    FreeLicenceText();
    return accepted;
  }
  void DestinationUnusable(const char* message) override { ui_.LogErrorLine(message); }
  void BeforeExtraction() override {
    ui_.replaceAll = CurrentSettings().replaceAll;
    ui_.skipAll = CurrentSettings().skipAll;
  }
  int ErrorLines() override { return ui_.errorLines; }

 private:
  ConsoleInterface& ui_;
  const InstallerOptions& options_;
};

// --check: every entry decoded and its CRC checked, nothing written.
int CheckArchive(ConsoleInterface& ui, const char* modulePath) {
  Errors().Reset();
  ExtractOptions options;
  options.command = 'T';
  ui.testing = true;
  options.fileMasks.Add("*");
  options.archiveNames.Add(modulePath);
  {
    Extractor extractor;
    extractor.RunExtraction(options);
  }
  if (Errors().exitCode == 0 && !ui.IsRunActive()) Errors().RecordError(kExitUserBreak);
  if (Errors().exitCode == 0 && !ui.quiet) ui.LogLine("All OK");
  return Errors().exitCode;
}

// The installer's options off the front of the command line, the rest of it into the run as
// the system handed it over: one text on Windows, separate arguments on POSIX (which reach
// the Setup program unchanged).
bool TakeCommandLine(int argc, char** argv, InstallerOptions& options, std::string& error) {
  if (CommandLineIsText()) {
    char systemLine[4096];
    GetProcessCommandLine(systemLine, sizeof systemLine);
    std::string commandLine = systemLine;
    if (!TakeInstallerOptions(commandLine, options, error)) return false;
    StartRun(commandLine.c_str());
    return true;
  }
  static std::vector<const char*> tail;  // the run keeps pointers to it
  if (argc < 1) argc = 1;  // no program name either: no arguments
  if (!TakeInstallerOptions(argv + 1, argc - 1, options, &tail, error)) return false;
  StartRun(tail.data(), static_cast<int>(tail.size()));
  return true;
}

int Run(ConsoleInterface& ui, int argc, char** argv) {
  std::string error;
  InstallerOptions options;
  if (!TakeCommandLine(argc, argv, options, error)) {
    const char* name = argc > 0 && argv[0] != nullptr ? PointToName(argv[0]) : "kelvox-sfx";
    std::fprintf(stderr, "%s: %s\n%s", name, error.c_str(), InstallerUsage(name).c_str());
    return kExitFatal;
  }
  SfxRun& run = CurrentRun();
  if (options.help) {
    std::fputs(InstallerHelp(run.modulePath[0] ? PointToName(run.modulePath) : "kelvox-sfx").c_str(),
               stdout);
    return 0;
  }
  if (run.modulePath[0] == 0) {
    std::fprintf(stderr, "kelvox-sfx: cannot find the program's own file\n");
    return kExitOpen;
  }
  ui.quiet = options.quiet;
  SfxSettings& settings = CurrentSettings();
  settings.quietOutput = options.quiet;
  if (options.overwrite >= 0) {
    settings.overwriteGiven = true;
    settings.overwriteChoice = options.overwrite;
  }
  if (options.list) return ListInstallerContents(run.modulePath);
  if (options.check) return CheckArchive(ui, run.modulePath);

  ConsoleFrontEnd frontEnd(ui, options);
  InstallRunOptions runOptions;
  runOptions.target = options.target.c_str();
  runOptions.noexec = options.noexec;
  InstallRun install(frontEnd, runOptions, run.modulePath);
  // The own file is checked (and its comment read) before anything else, so that a program
  // without an archive says so.
  install.LoadScript();
  char here[1024];
  if (CurrentFolder(here, sizeof here)) ui.SetDestinationItems(here, here, nullptr);
  install.Open();
  if (install.AsksDestination() && !ui.AskDestination()) ui.RequestCancel();
  ui.quiet = CurrentSettings().silentMode == 1 || options.quiet;
  if (ui.IsRunActive()) install.Install(ui.Destination());
  ui.EndProgress();
  int code = install.Finish();
  // As a shell script ends with its last command's status, a POSIX installer ends with its
  // Setup program's when that did not end well (Windows keeps the error reporter's code).
  if ((code == 0 || code == kExitWarning) && WaitForEveryProgram() && run.setupStatus != 0)
    code = run.setupStatus;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  InstallErrorReporter();
  InstallInterruptHandler();
  ConsoleInterface ui;
  SetUserInterface(&ui);
  int code;
  try {
    code = Run(ui, argc, argv);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  // Every way out, a fatal one and Ctrl+C included, passes here.
  InstallRun::CleanUp();
  return code;
}
