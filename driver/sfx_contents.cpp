/*
 * Lists the archive joined to the installer's own file without extracting anything. It walks the
 * block headers one by one, skipping each block's data, and at an end block carries on into the
 * next volume. It prints a size-and-name line for each file, or "folder" for a directory, then the
 * totals.
 */
#include "driver/sfx_contents.h"

#include <cinttypes>
#include <cstdio>

#include "archive/archive.h"
#include "archive/volume.h"
#include "crypt/password.h"
#include "platform/charset.h"
#include "platform/paths.h"
#include "report/display_text.h"
#include "report/error_reporter.h"
#include "report/user_interface.h"

int ListInstallerContents(const char* modulePath) {
  Password password;
  Archive arc(&password);
  if (!arc.OpenChecked(modulePath)) return kExitFatal;
  int files = 0, folders = 0;
  uint64_t bytes = 0;
  char line[kNameUnits * 3 + 64];
  UI().LogLine("          Size  Name");
  while (arc.IsOpen() && arc.ReadBlockHeader() != 0) {
    // The set goes on in the installer's further volumes.
    if (arc.currentType == kBlockEnd) {
      // When there is a next volume, reading goes on there; otherwise the listing ends.
      if (ReadOnInNextVolume(arc)) continue;
      break;
    }
    const FileHeader& h = arc.fileHeader;
    // Entries flagged as continuing from a previous volume are left out, so a split file is
    // counted once, from its first part.
    if (arc.currentType == kBlockFile && !(h.flags & kFileSplitBefore)) {
      char name[kNameUnits * 3];
      // The wide name is used when it converts; otherwise the OEM name is.
      if (!(h.wideName[0] && WideToAnsi(h.wideName, name, sizeof name)))
        std::snprintf(name, sizeof name, "%s", OemToAnsiStatic(h.name));
      name[sizeof name - 1] = 0;
      UseShownSeparators(name);
      if (h.IsDirectory()) {
        ++folders;
        std::snprintf(line, sizeof line, "%14s  %s%c", "folder", name, kShownSeparator);
      } else {
        ++files;
        bytes += h.unpackedTotal;
        std::snprintf(line, sizeof line, "%14" PRIu64 "  %s", h.unpackedTotal, name);
      }
      UI().LogLine(line);
    }
    arc.SkipBlock();
  }
  std::snprintf(line, sizeof line, "%d files, %d folders, %" PRIu64 " bytes", files, folders,
                bytes);
  UI().LogLine(line);
  // Errors recorded while reading blocks become the exit code.
  return Errors().exitCode;
}
