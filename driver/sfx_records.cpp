// The process-wide run record and settings.
#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"

SfxRun& CurrentRun() {
  static SfxRun run{};
  return run;
}

SfxSettings& CurrentSettings() {
  static SfxSettings settings{};
  return settings;
}
