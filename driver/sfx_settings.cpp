// The process-wide settings record, and the release of its texts.
#include "driver/sfx_settings.h"

#include "platform/heap.h"

SfxSettings& CurrentSettings() {
  static SfxSettings settings{};
  return settings;
}

void FreeDisplayText() {
  SfxSettings& settings = CurrentSettings();
  HeapRelease(settings.displayText);
  settings.displayText = nullptr;
  settings.displayLength = 0;
}

void FreeLicenceText() {
  SfxSettings& settings = CurrentSettings();
  HeapRelease(settings.licenceText);
  settings.licenceText = nullptr;
}
