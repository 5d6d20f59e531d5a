// SfxSettings: what the command line and the install script (the archive comment) decide
// about the run.
#pragma once
#include <cstddef>

struct SfxSettings {
  int silentMode;              // 0 interactive, 1 hidden, 2..9 automatic start (2: fixed folder)
  bool silentFromCommandLine;  // the silent switch was on the command line
  bool replaceAll;             // replace existing files without asking
  bool skipAll;                // keep existing files without asking
  bool overwriteGiven;         // the command line chose what happens to existing files, which
  int overwriteChoice;         // the script's Overwrite= does not change: 0 ask, 1 replace, 2 keep
  bool tempMode;               // extract into a new temporary folder, removed at the end
  bool tempDeclined;           // the TempMode question was answered No: nothing to remove
  bool quietOutput;            // show nothing but errors (the console installers' --quiet)
  bool savePath;               // remember the destination (SavePath)
  bool fixedDestination;       // the installer was given its destination: no temporary folder
  char scriptPath[1024];       // Path= after resolution; "" without Path=
  char tempFolder[1024];       // the temporary folder this run made; "" when none
  char* displayText;           // Text commands joined by "<br>" (heap); null when none
  size_t displayLength;
  char* licenceText;           // the License block (heap); null when none
};

// The one settings record, zero-initialised.
SfxSettings& CurrentSettings();

// Frees displayText and licenceText (after they were shown, and at exit).
void FreeDisplayText();
void FreeLicenceText();
