// SfxSettings: what the command line decides about the run.
#pragma once

struct SfxSettings {
  int silentMode;  // 0 interactive, 1 hidden, 2..9 automatic start
};

// The one settings record, zero-initialised.
SfxSettings& CurrentSettings();
