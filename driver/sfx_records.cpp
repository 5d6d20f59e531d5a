// The process-wide run record and settings.
#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"
#include "platform/heap.h"

SfxRun& CurrentRun() {
  // This record is created zero-initialised on first use, and every caller shares it.
  static SfxRun run{};
  return run;
}

SfxSettings& CurrentSettings() {
  static SfxSettings settings{};
  return settings;
}

void FreeDisplayText() {
  SfxSettings& settings = CurrentSettings();
  // The pointer and length are cleared, so nothing later reads freed text.
  HeapRelease(settings.displayText);
  settings.displayText = nullptr;
  settings.displayLength = 0;
}

void FreeLicenceText() {
  SfxSettings& settings = CurrentSettings();
  HeapRelease(settings.licenceText);
  settings.licenceText = nullptr;
}
