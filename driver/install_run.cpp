#include "driver/install_run.h"

#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "crypt/crypt_key.h"
#include "driver/script_executor.h"
#include "driver/setup_actions.h"
#include "driver/sfx_settings.h"
#include "extract/archive_comment.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/file_system.h"
#include "platform/heap.h"
#include "platform/shell.h"
#include "report/display_text.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "report/user_interface.h"

InstallRun::InstallRun(InstallFrontEnd& frontEnd, const InstallRunOptions& options,
                       const char* modulePath)
    : frontEnd_(frontEnd), options_(options), modulePath_(modulePath) {}

InstallRun::~InstallRun() { HeapRelease(script_); }

void InstallRun::LoadScript() {
  Errors().Reset();
  Archive own;
  Array<uint8_t> comment;
  if (!own.OpenChecked(modulePath_) || !LoadComment(own, comment) || comment.Count() == 0)
    return;
  HeapRelease(script_);
  script_ = static_cast<char*>(HeapAllocate(comment.Count() + 1));
  std::memcpy(script_, comment.Data(), comment.Count());
  script_[comment.Count()] = 0;
}

void InstallRun::Open() {
  SfxSettings& settings = CurrentSettings();
  // A destination given on the command line is never replaced by a temporary folder.
  settings.fixedDestination = options_.target[0] != 0;
  if (script_ != nullptr) RunScript(kStartWindow, script_, kEarlyPass);
  frontEnd_.ShowHelp();
  if (script_ != nullptr) {
    RunScript(kStartWindow, script_, kDisplayPass);
    frontEnd_.ShowScriptText(settings.silentMode == 0 ? settings.displayText : nullptr);
    FreeDisplayText();
    if (settings.silentMode != 1 && !frontEnd_.AskLicence(*this)) UI().RequestCancel();
    if (UI().IsRunActive()) RunScript(kStartWindow, script_, kTempFolderPass);
  }
  if (settings.fixedDestination) {
    settings.tempMode = false;
    UI().SetDestinationItems(options_.target, options_.target, nullptr);
  }
}

const char* InstallRun::ReadLicence() {
  RunScript(kLicenceWindow, script_, kLicencePass);
  return CurrentSettings().licenceText;
}

bool InstallRun::AsksDestination() const {
  const SfxSettings& settings = CurrentSettings();
  return UI().IsRunActive() && settings.silentMode == 0 && !settings.tempMode &&
         !settings.fixedDestination;
}

bool InstallRun::Install(const char* destination) {
  char folder[kNameUnits];
  std::snprintf(folder, sizeof folder, "%s", destination);
  if (folder[0] != 0) CreatePath(folder, nullptr, false);
  if (folder[0] == 0 || !SetCurrentFolder(folder)) {
    char message[kNameUnits + 300];
    char shown[kNameUnits];
    ShownPath(folder, shown, sizeof shown);
    std::snprintf(message, sizeof message, "\"%s\"\n%s", shown, LoadText(kMsgFolderNotAccessible));
    Errors().RecordError(kExitWarning);
    frontEnd_.DestinationUnusable(message);
    return false;
  }
  // From here on every action of the script goes through the guard, under the absolute name:
  // a relative one would name another folder in the next run.
  char current[kNameUnits];
  if (!CurrentFolder(current, sizeof current)) MakeFullName(folder, current);
  guard_.Hold(current);
  installed_ = true;
  SaveDestination(guard_.Folder());
  frontEnd_.BeginInstall();
  // --noexec: nothing of the script's runs, now or at the next login.
  bool programs = !options_.noexec;
  if (programs) RunScript(kStartWindow, script_, kPreSetupPass, &guard_);
  RunScript(kStartWindow, script_, kDeletePass, &guard_);
  // Broken off before extraction (a Presetup program interrupted): nothing to extract,
  // nothing to make shortcuts to.
  if (UI().IsRunActive()) {
    // The person running the installer has the last word on existing files.
    SfxSettings& settings = CurrentSettings();
    if (settings.overwriteGiven) {
      settings.replaceAll = settings.overwriteChoice == 1;
      settings.skipAll = settings.overwriteChoice == 2;
    }
    frontEnd_.BeforeExtraction();
    Extract();
    // Also after the user broke off between two files.
    if (programs) RunScript(kStartWindow, script_, kShortcutPass, &guard_);
  }
  frontEnd_.EndInstall();
  return true;
}

void InstallRun::Extract() {
  Errors().Reset();
  ExtractOptions options;
  options.command = 'X';
  options.fileMasks.Add("*");
  options.archiveNames.Add(modulePath_);
  options.restoreSecurity = true;
  Extractor extractor;
  extractor.RunExtraction(options);
}

int InstallRun::Finish() {
  if (installed_ && UI().IsRunActive() && frontEnd_.ErrorLines() == 0 && !options_.noexec) {
    // Setup starts in the destination, whatever became current since.
    SetCurrentFolder(guard_.Folder());
    RunScript(kStartWindow, script_, kSetupPass, &guard_);
  }
  if (Errors().exitCode == 0 && !UI().IsRunActive()) Errors().RecordError(kExitUserBreak);
  return Errors().exitCode;
}

void InstallRun::CleanUp() {
  if (CurrentSettings().tempMode) RemoveTempFolder();
  FreeDisplayText();
  FreeLicenceText();
  WipeKeyCache();
}
