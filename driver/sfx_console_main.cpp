// kelvox-sfx: the console self-extractor. Finds the archive joined to its own file, runs the
// install script of its comment the way the start window would (text and title, licence,
// temporary folder, destination question, programs before and after extraction, old files
// deleted, shortcuts), asking its questions on the terminal, and extracts everything into the
// destination. The exit status is the error reporter's code (255 when the user broke off and
// nothing else was recorded).
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "crypt/crypt_key.h"
#include "driver/console_ui.h"
#include "driver/installer_options.h"
#include "driver/setup_actions.h"
#include "driver/sfx_contents.h"
#include "driver/sfx_run.h"
#include "driver/sfx_script.h"
#include "driver/sfx_settings.h"
#include "driver/sfx_start.h"
#include "extract/archive_comment.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/heap.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/terminal.h"
#include "report/display_text.h"
#include "report/error_reporter.h"
#include "report/messages.h"

namespace {

// The script: the comment as a terminated text (null without a comment).
char* g_script = nullptr;
// The installer's own options, taken off the front of the command line.
InstallerOptions g_options;

char* ReadScript(const char* modulePath) {
  Archive own;
  Array<uint8_t> comment;
  if (!own.OpenChecked(modulePath) || !LoadComment(own, comment) || comment.Count() == 0)
    return nullptr;
  char* text = static_cast<char*>(HeapAllocate(comment.Count() + 1));
  std::memcpy(text, comment.Data(), comment.Count());
  text[comment.Count()] = 0;
  return text;
}

// Install: the destination made current, the passes around the extraction. False when the
// destination cannot be used.
bool Install(ConsoleInterface& ui, const char* modulePath) {
  SfxSettings& settings = CurrentSettings();
  char destination[1024];
  std::snprintf(destination, sizeof destination, "%s", ui.Destination());
  CreatePath(destination, nullptr, false);
  if (destination[0] == 0 || !SetCurrentFolder(destination)) {
    char message[1200];
    char shown[1024];
    ShownPath(destination, shown, sizeof shown);
    std::snprintf(message, sizeof message, "\"%s\"\n%s", shown, LoadText(MsgFolderNotAccessible));
    Errors().RecordError(ExitWarning);
    ui.LogErrorLine(message);
    return false;
  }
  SaveDestination(destination);
  if (!g_options.noexec) RunScript(kStartWindow, g_script, PreSetupPass);
  RunScript(kStartWindow, g_script, DeletePass);
  // Broken off before extraction (Ctrl+C while a Presetup program ran): nothing to extract,
  // nothing to make shortcuts to.
  if (!ui.IsRunActive()) return true;

  ui.replaceAll = settings.replaceAll;
  ui.skipAll = settings.skipAll;
  Errors().Reset();
  ExtractOptions options;
  options.command = 'X';
  options.fileMasks.Add("*");
  options.archiveNames.Add(modulePath);
  options.restoreSecurity = true;
  {
    Extractor extractor;
    extractor.RunExtraction(options);
  }
  // Also after the user broke off between two files, as the start window does.
  RunScript(kStartWindow, g_script, ShortcutPass);
  return true;
}

// --check: every entry decoded and its CRC checked, nothing written.
int CheckArchive(ConsoleInterface& ui, const char* modulePath) {
  Errors().Reset();
  ExtractOptions options;
  options.command = 'T';
  options.fileMasks.Add("*");
  options.archiveNames.Add(modulePath);
  {
    Extractor extractor;
    extractor.RunExtraction(options);
  }
  if (Errors().exitCode == 0 && !ui.IsRunActive()) Errors().RecordError(ExitUserBreak);
  if (Errors().exitCode == 0 && !ui.quiet) ui.LogLine("All OK");
  return Errors().exitCode;
}

// The installer's options off the front of the command line, the rest of it into the run as
// the system handed it over: one text on Windows, separate arguments on POSIX (which reach
// the Setup program unchanged).
bool TakeCommandLine(int argc, char** argv, std::string& error) {
  if (CommandLineIsText()) {
    char systemLine[4096];
    GetProcessCommandLine(systemLine, sizeof systemLine);
    std::string commandLine = systemLine;
    if (!TakeInstallerOptions(commandLine, g_options, error)) return false;
    StartRun(commandLine.c_str());
    return true;
  }
  int taken = 0;
  if (argc < 1) argc = 1;  // no program name either: no arguments
  if (!TakeInstallerOptions(argv + 1, argc - 1, g_options, &taken, error)) return false;
  StartRun(argv + 1 + taken, argc - 1 - taken);
  return true;
}

int Run(ConsoleInterface& ui, int argc, char** argv) {
  std::string error;
  if (!TakeCommandLine(argc, argv, error)) {
    std::fprintf(stderr, "kelvox-sfx: %s (see --help)\n", error.c_str());
    return ExitFatal;
  }
  SfxRun& run = CurrentRun();
  SfxSettings& settings = CurrentSettings();
  if (g_options.help) {
    std::fputs(InstallerHelp(run.modulePath[0] ? PointToName(run.modulePath) : "kelvox-sfx").c_str(),
               stdout);
    return 0;
  }
  if (run.modulePath[0] == 0) {
    std::fprintf(stderr, "kelvox-sfx: cannot find the program's own file\n");
    return ExitOpen;
  }
  ui.quiet = g_options.quiet;
  if (g_options.list) return ListInstallerContents(run.modulePath);
  if (g_options.check) return CheckArchive(ui, run.modulePath);

  // The own file is checked (and its comment read) before anything else, so that a program
  // without an archive says so.
  Errors().Reset();
  g_script = ReadScript(run.modulePath);
  char here[1024];
  if (CurrentFolder(here, sizeof here)) ui.SetDestinationItems(here, here, nullptr);

  if (g_script != nullptr) {
    RunScript(kStartWindow, g_script, EarlyPass);
    RunScript(kStartWindow, g_script, DisplayPass);
    if (settings.silentMode != 1 && !g_options.quiet && ui.Caption()[0] != 0)
      ui.LogLine(ui.Caption());
    if (settings.displayText != nullptr && settings.silentMode == 0 && !g_options.quiet)
      ui.ShowText(kStartWindow, settings.displayText);
    FreeDisplayText();
    if (settings.silentMode != 1) {
      RunScript(kLicenceWindow, g_script, LicencePass);
      if (settings.licenceText != nullptr) {
        bool accepted = ui.AskLicence(settings.licenceText);
        FreeLicenceText();
        if (!accepted) ui.RequestCancel();
      }
    }
    if (ui.IsRunActive()) RunScript(kStartWindow, g_script, TempFolderPass);
  }
  // --target replaces the destination, a temporary one included (nothing is removed then).
  if (!g_options.target.empty()) {
    settings.tempMode = false;
    ui.SetDestinationItems(g_options.target.c_str(), g_options.target.c_str(), nullptr);
  }
  // A destination the user may change: interactive runs without a temporary folder.
  if (ui.IsRunActive() && settings.silentMode == 0 && !settings.tempMode &&
      g_options.target.empty() && !ui.AskDestination())
    ui.RequestCancel();
  ui.quiet = settings.silentMode == 1 || g_options.quiet;

  bool installed = ui.IsRunActive() && Install(ui, run.modulePath);
  if (installed && ui.IsRunActive() && ui.errorLines == 0 && !g_options.noexec)
    RunScript(kStartWindow, g_script, SetupPass);
  if (Errors().exitCode == 0 && !ui.IsRunActive()) Errors().RecordError(ExitUserBreak);
  return Errors().exitCode;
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
  if (CurrentSettings().tempMode) RemoveTempFolder();
  FreeDisplayText();
  FreeLicenceText();
  HeapRelease(g_script);
  WipeKeyCache();
  return code;
}
