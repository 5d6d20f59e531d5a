// SfxSettings: what the command line and the SFX script decide about the run.
#pragma once

struct SfxSettings {
  int silentMode;               // 0 interactive, 1 hidden, 2..9 automatic start
  bool silentFromCommandLine;
  bool replaceAll;
  bool skipAll;
  bool tempMode;
  bool tempDeclined;
  bool savePath;
  char scriptPath[1024];
  char* displayText;            // heap text or null
  char* licenceText;            // heap text or null
};

// The one settings record, zero-initialised.
SfxSettings& CurrentSettings();
