// One installer run, the same for the start dialog, the Windows console and the POSIX console:
// the install script's passes in their order around the extraction, the guards between them
// (the run still active, error lines, silent mode, TempMode, the installer's own options) and
// the destination guard through which the script's actions reach the file system. A front end
// answers only what it alone can (texts shown, the licence, the destination it was given) and
// keeps its windows in step through InstallFrontEnd.
//
// A front end calls, in this order: LoadScript, Open, then (once the user chose the
// destination, or at once when nobody is asked) Install, and after its window closed Finish.
#pragma once
#include "driver/destination_guard.h"

class InstallRun;

// What the installer's own command-line options decide about a run (the console installers'
// --target and --noexec; the start dialog has neither).
struct InstallRunOptions {
  const char* target = "";  // the destination, fixed: no question, no temporary folder
  bool noexec = false;      // no Presetup, no Setup, no shortcut of any kind
};

class InstallFrontEnd {
 public:
  virtual ~InstallFrontEnd() = default;
  // After the early pass: the built-in help text (the start dialog shows it).
  virtual void ShowHelp() {}
  // After the display pass: the script's title is set; text is the script's text to show, null
  // when there is none or the run is not interactive.
  virtual void ShowScriptText(const char* text) = 0;
  // The licence question, asked unless the run is hidden. The front end opens its licence
  // window and reads the licence into it with run.ReadLicence(); true when accepted or when
  // the script has no licence.
  virtual bool AskLicence(InstallRun& run) = 0;
  // The destination could not be made or entered; message is the whole error text.
  virtual void DestinationUnusable(const char* message) = 0;
  // Around the work in the destination: before its first program and after its shortcuts.
  virtual void BeginInstall() {}
  virtual void EndInstall() {}
  // Just before the extraction, after the passes that may still change the overwrite mode.
  virtual void BeforeExtraction() {}
  // Error lines logged so far.
  virtual int ErrorLines() = 0;
};

class InstallRun {
 public:
  InstallRun(InstallFrontEnd& frontEnd, const InstallRunOptions& options, const char* modulePath);
  ~InstallRun();
  InstallRun(const InstallRun&) = delete;
  InstallRun& operator=(const InstallRun&) = delete;

  // Reads the install script, the archive comment of the program's own file.
  void LoadScript();
  // The script (terminated); null without one.
  const char* Script() const { return script_; }
  // The passes before the destination is chosen: early, display, licence and temporary folder;
  // --target then fixes the destination.
  void Open();
  // For the front end's licence window, once it exists: runs the licence pass in it. The
  // licence text (SfxSettings::licenceText), null when the script has none.
  const char* ReadLicence();
  // Whether the front end lets the user choose the destination: an interactive run without a
  // temporary folder or a destination given on the command line.
  bool AsksDestination() const;
  // Install into destination: the folder made and made current and guarded, remembered
  // (SavePath), then Presetup, Delete, the extraction and the shortcuts. False when the
  // destination cannot be used.
  bool Install(const char* destination);
  // After the front end's window closed: the Setup programs of a run that installed, is still
  // active and logged no error line. Returns the exit code (255 for a run broken off without
  // another code).
  int Finish();
  // What every way out does, a fatal one included: the temporary folder removed, the texts
  // and keys wiped.
  static void CleanUp();

  const DestinationGuard& Guard() const { return guard_; }

 private:
  void Extract();

  InstallFrontEnd& frontEnd_;
  InstallRunOptions options_;
  const char* modulePath_;
  char* script_ = nullptr;
  bool installed_ = false;
  DestinationGuard guard_;
};
