/*
 * Moves an Archive from one volume of a split set to the next. SwitchVolume checks the finished
 * piece's packed CRC and closes the volume. It then tries the next name in the archive's
 * numbering, then the old-style name, then names from the user. If all fail, it reopens the
 * previous volume at its old position. ReadOnInNextVolume calls it at an end block and rewinds to
 * the block start the switch found.
 */
#include "archive/volume.h"

#include <cstring>

#include "archive/archive.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "report/user_interface.h"

bool SwitchVolume(Archive& arc, NextPiece* next) {
  uint32_t type = arc.currentType;
  FileHeader& h = type == kBlockSub ? arc.subHeader : arc.fileHeader;
  bool piece = (type == kBlockFile || type == kBlockSub) && (h.flags & kFileSplitAfter);

  // Checked only for pieces of version 2.0 or later whose stored CRC is not 0xFFFFFFFF. The
  // running CRC is uncomplemented, hence the ~.
  if (next != nullptr && piece && h.versionNeeded >= kUnpackVersion20 && h.dataCrc != 0xFFFFFFFF &&
      ~next->packedCrc != h.dataCrc)
    ReportError(kMsgPackedCrcFailed, h.name);

  int64_t position = arc.Tell();
  char previousName[kNameUnits];
  WChar previousWide[kNameUnits];
  // Copied before Close so that the previous volume can be reopened and repositioned if no next
  // volume opens.
  std::memcpy(previousName, arc.Name(), sizeof previousName);
  std::memcpy(previousWide, arc.WideName(), sizeof previousWide);
  arc.Close();

  char nextName[kNameUnits];
  std::memcpy(nextName, previousName, sizeof nextName);
  bool oldNumbering = (arc.mainHeader.flags & kMainNewNumbering) == 0;
  NextVolumeName(nextName, oldNumbering);

  bool opened = arc.Open(nextName, nullptr, false, false);
  if (!opened) {
    char alternative[kNameUnits];
    std::memcpy(alternative, previousName, sizeof alternative);
    // A second attempt with old numbering forced, whatever the main header says.
    NextVolumeName(alternative, true);
    if (arc.Open(alternative, nullptr, false, false)) {
      opened = true;
    } else {
      while (UI().AskNextVolume(nextName, sizeof nextName) == 1) {
        if (arc.Open(nextName, nullptr, false, false)) {
          opened = true;
          break;
        }
      }
    }
  }
  if (!opened) {
    ReportError(kMsgVolumeAbsent);
    arc.Open(previousName, previousWide[0] != 0 ? previousWide : nullptr, false, false);
    arc.Seek(position, 0);
    return false;
  }

  arc.RequireArchive();
  char line[1100];
  FormatMessageText(line, sizeof line, LoadText(kMsgExtractingFrom), PointToName(arc.Name()));
  UI().LogLine(line);

  if (piece) arc.FindBlock(type);
  else arc.ReadBlockHeader();

  if (arc.currentType == kBlockFile) {
    arc.NormaliseAttributes();
    // Steps back packedTotal bytes from the next block, which is the start of this entry's packed
    // data.
    arc.Seek(arc.nextBlock - static_cast<int64_t>(arc.fileHeader.packedTotal), 0);
  }
  if (next != nullptr) {
    if (type == kBlockEnd) {
      next->continuesAfter = false;
      next->packedSize = 0;
    } else {
      next->continuesAfter = (h.flags & kFileSplitAfter) != 0;
      next->packedSize = static_cast<int64_t>(h.packedTotal);
    }
    next->archiveLength = arc.Length();
  }
  return true;
}

bool ReadOnInNextVolume(Archive& arc) {
  if (arc.currentType != kBlockEnd || !(arc.endHeader.flags & kEndNextVolume)) return false;
  if (!SwitchVolume(arc, nullptr)) {
    Errors().RecordError(kExitWarning);
    return false;
  }
  // Returns to the block start so that the caller's next ReadBlockHeader reads it again.
  arc.Seek(arc.blockStart, 0);
  return true;
}
