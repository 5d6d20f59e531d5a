// The process-wide run record.
#include "driver/sfx_run.h"

SfxRun& CurrentRun() {
  static SfxRun run{};
  return run;
}
