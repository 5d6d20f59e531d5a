#include "archive/volume.h"

#include <cstring>

#include "archive/archive.h"
#include "driver/messages.h"
#include "driver/user_interface.h"
#include "extract/data_io.h"
#include "platform/paths.h"
#include "platform/system.h"

bool SwitchVolume(Archive& arc, DataIO* io) {
  uint32_t type = arc.currentType;
  FileHeader& h = type == kBlockSub ? arc.subHeader : arc.fileHeader;
  bool piece = (type == kBlockFile || type == kBlockSub) && (h.flags & kFileSplitAfter);

  if (io != nullptr && piece && h.versionNeeded >= 20 && h.dataCrc != 0xFFFFFFFF &&
      ~io->packedCrc != h.dataCrc)
    ReportError(MsgPackedCrcFailed, h.name);

  int64_t position = arc.Tell();
  char previousName[kNameUnits];
  WChar previousWide[kNameUnits];
  std::memcpy(previousName, arc.Name(), sizeof previousName);
  std::memcpy(previousWide, arc.WideName(), sizeof previousWide);
  arc.Close();

  char next[kNameUnits];
  std::memcpy(next, previousName, sizeof next);
  bool oldNumbering = (arc.mainHeader.flags & kMainNewNumbering) == 0;
  NextVolumeName(next, oldNumbering);

  bool opened = arc.Open(next, nullptr, false, false);
  if (!opened) {
    char alternative[kNameUnits];
    std::memcpy(alternative, previousName, sizeof alternative);
    NextVolumeName(alternative, true);
    if (arc.Open(alternative, nullptr, false, false)) {
      opened = true;
    } else {
      while (UI().AskNextVolume(next, sizeof next) == 1) {
        if (arc.Open(next, nullptr, false, false)) {
          opened = true;
          break;
        }
      }
    }
  }
  if (!opened) {
    ReportError(MsgVolumeAbsent);
    arc.Open(previousName, previousWide[0] != 0 ? previousWide : nullptr, false, false);
    arc.Seek(position, 0);
    return false;
  }

  arc.RequireArchive();
  char line[1100];
  FormatMessageText(line, sizeof line, LoadText(MsgExtractingFrom), PointToName(arc.Name()));
  UI().LogLine(line);

  if (piece) arc.FindBlock(type);
  else arc.ReadBlockHeader();

  if (arc.currentType == kBlockFile) {
    arc.NormaliseAttributes();
    arc.Seek(arc.nextBlock - static_cast<int64_t>(arc.fileHeader.packedTotal), 0);
  }
  if (io != nullptr) {
    if (type == kBlockEnd) {
      io->continuesInNextVolume = false;
    } else {
      io->continuesInNextVolume = (h.flags & kFileSplitAfter) != 0;
      io->packedLeft = static_cast<int64_t>(h.packedTotal);
    }
    io->archiveLength = arc.Length();
    io->packedRead = 0;
    io->packedCrc = 0xFFFFFFFF;
  }
  return true;
}
