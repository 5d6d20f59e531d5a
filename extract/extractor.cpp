#include "extract/extractor.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "crypt/secure_wipe.h"
#include "report/messages.h"
#include "report/user_interface.h"
#include "extract/create_target.h"
#include "report/error_reporter.h"
#include "extract/extract_options.h"
#include "extract/metadata.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "unpack/unpacker.h"

namespace {

void CopyName(char* to, const char* from) {
  size_t n = std::strlen(from);
  if (n > kNameUnits - 1) n = kNameUnits - 1;
  std::memmove(to, from, n);
  to[n] = 0;
}

void CopyWide(WChar* to, const WChar* from) {
  int i = 0;
  for (; i < kNameUnits - 1 && from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
}
}  // namespace

bool MatchesMask(const char* name, const char* mask) {
  static const char kHidden[] = "__vop_";
  const char* last = PointToName(name);
  if (CompareNoCaseN(last, kHidden, sizeof kHidden - 1) == 0 &&
      std::strlen(last) >= sizeof kHidden - 1)
    return false;
  return std::strcmp(mask, "*") == 0 || CompareNoCase(name, mask) == 0;
}

Extractor::Extractor() : unpacker(new Unpacker(dataIO)) { unpacker->init(); }

Extractor::~Extractor() {
  delete unpacker;
  SecureWipe(password, sizeof password);
}

void Extractor::RunExtraction(ExtractOptions& options) {
  passwordCancelled = false;
  const char* name;
  const WChar* wide;
  options.archiveNames.Rewind();
  while (options.archiveNames.GetNext(&name, &wide)) ExtractOneArchive(options, name, wide);
  if (filesExtracted == 0) Errors().RecordError(ExitWarning);
}

void Extractor::ExtractOneArchive(ExtractOptions& options, const char* name,
                                  const WChar* wideName) {
  CopyName(archiveName, name);
  if (wideName != nullptr) CopyWide(archiveWideName, wideName);
  else archiveWideName[0] = 0;

  Archive arc(options.password, options.shareWrite);
  if (!arc.OpenOrReport(name, wideName)) {
    Errors().RecordError(ExitOpen);
    return;
  }
  if (!arc.Identify(true)) {
    if (HasExtension(name, "vop")) Errors().RecordError(ExitWarning);
    return;
  }
  if (!arc.IsOpen()) return;

  dataIO.StartArchive(arc);
  matchedCount = 0;
  if (options.password[0] != 0) std::memcpy(password, options.password, sizeof password);
  prevExtracted = false;
  signatureSeen = false;
  allExact = true;
  for (;;) {
    int64_t size = arc.ReadBlockHeader();
    if (!ProcessEntry(options, arc, size)) break;
  }
}

bool Extractor::ProcessEntry(ExtractOptions& options, Archive& arc, int64_t headerSize) {
  if (headerSize <= 0) {
    if (!dataIO.ContinuesInNextVolume()) return false;
    if (!SwitchVolume(arc, nullptr)) {
      Errors().RecordError(ExitWarning);
      return false;
    }
    signatureSeen = false;
  }
  switch (arc.currentType) {
    case kBlockFile:
      return ProcessFileHeader(options, arc);
    case kBlockOldAuthenticity:
    case kBlockSignature:
      signatureSeen = true;
      break;
    case kBlockSub:
      if (std::strcmp(arc.subHeader.name, "AV") == 0) signatureSeen = true;
      if (prevExtracted)
        ProcessSubBlock(options, arc, destName, destWideName[0] != 0 ? destWideName : nullptr);
      break;
    case kBlockEnd:
      if (arc.endHeader.flags & kEndNextVolume) {
        if (!SwitchVolume(arc, nullptr)) {
          Errors().RecordError(ExitWarning);
          return false;
        }
        signatureSeen = false;
        arc.Seek(arc.blockStart, 0);
        return true;
      }
      return false;
    default:
      break;
  }
  arc.SkipBlock();
  return true;
}

bool Extractor::ProcessFileHeader(ExtractOptions& options, Archive& arc) {
  FileHeader& h = arc.fileHeader;
  prevExtracted = false;
  size_t maskCount = options.fileMasks.Count();
  if (signatureSeen) return false;
  if (matchedCount >= maskCount && allExact) return false;

  OemToAnsi(h.name, h.name);
  char workName[kNameUnits];
  WChar workWide[kNameUnits];
  CopyName(workName, h.name);
  workWide[0] = 0;

  bool selected = false;
  const char* mask;
  options.fileMasks.Rewind();
  while (options.fileMasks.GetNext(&mask)) {
    if (MatchesMask(workName, mask)) {
      selected = true;
      if (CompareNoCase(workName, mask) != 0) allExact = false;
      break;
    }
  }

  if (h.flags & kFileWideName) {
    ConvertPathW(h.wideName, workWide);
    // A wide name of exactly ".." survives the conversion; as a destination it would be the
    // folder above the destination, so it is dropped like its narrow counterpart.
    if (workWide[0] == '.' && workWide[1] == '.' && workWide[2] == 0) workWide[0] = 0;
    char narrow[kNameUnits];
    if (WideToAnsi(workWide, narrow, sizeof narrow)) {
      narrow[kNameUnits - 1] = 0;
      if (IsNameUsable(narrow)) CopyName(workName, narrow);
    }
  }
  ConvertPath(workName, workName);
  if (arc.IsVolumeLabel()) return true;
  if (h.flags & kFileOldVersion) selected = false;
  arc.NormaliseAttributes();
  dataIO.NoteEntrySplit((h.flags & kFileSplitAfter) != 0);
  arc.Seek(arc.nextBlock - static_cast<int64_t>(h.packedTotal), 0);

  bool testing = options.command == 'T';
  bool skipping = false;
  bool test = testing;
  bool extract = false;
  if (!selected && !arc.solid) {
    // Not wanted and not needed for a solid stream.
  } else {
    if (!selected) skipping = true;
    if (!UI().AnnounceFile(workName, skipping)) return false;
    if ((h.flags & kFileEncrypted) && password[0] == 0) {
      if (!UI().AskPassword(workName, password, sizeof password) || password[0] == 0) {
        // Logged directly: the cancelled prompt has already ended the active run, which would
        // silence a reported error.
        char line[kNameUnits + 64];
        FormatMessageText(line, sizeof line, LoadText(MsgWrongPassword), workName);
        UI().LogErrorLine(nullptr);
        UI().LogErrorLine(line);
        passwordCancelled = true;
        return false;
      }
    }
    CopyName(destName, workName);
    if (h.flags & kFileWideName) CopyWide(destWideName, workWide);
    else destWideName[0] = 0;
    extract = !skipping && !(h.flags & kFileSplitBefore);
    if (h.versionNeeded != 29 && h.versionNeeded != 36 && h.method != kMethodStored) {
      ReportError(MsgUnknownMethod, workName);
      extract = false;
      Errors().RecordError(ExitWarning);
    }

    if (arc.IsDirectory()) return ExtractDirectory(arc, extract && !testing);

    File output;
    const WChar* destWide = destWideName[0] != 0 ? destWideName : nullptr;
    if (extract && !test) {
      bool rejected = false;
      if (!CreateTarget(&output, destName, destWideName, &rejected,
                        static_cast<int64_t>(h.unpackedTotal), h.dosTime)) {
        extract = false;
        if (!rejected) {
          ReportError(MsgCannotCreate, destName);
          Errors().RecordError(ExitCreate);
          if (!IsNameUsable(destName)) {
            MakeNameUsable(destName, true);
            CreatePath(destName, nullptr, true);
            destWideName[0] = 0;
            if (CreateTarget(&output, destName, nullptr, &rejected,
                             static_cast<int64_t>(h.unpackedTotal), h.dosTime))
              extract = true;
            else
              ReportError(MsgCannotCreate, destName);
          }
        }
      }
      destWide = destWideName[0] != 0 ? destWideName : nullptr;
    }
    (void)destWide;

    if (!extract && arc.solid) {
      skipping = true;
      test = true;
      extract = true;
    }
    if (extract) {
      if (!skipping) {
        if (!test && output.IsDevice()) Errors().FatalWriteError(destName);
        ++filesExtracted;
      }
      dataIO.BeginEntry(arc, &output, static_cast<int64_t>(h.packedTotal), test, skipping);
      dataIO.SetDecryption((h.flags & kFileEncrypted) ? h.versionNeeded : 0, password,
                           (h.flags & kFileSalt) ? h.salt : nullptr, h.versionNeeded >= 36);

      if (!test && !arc.brokenHeader && h.packedTotal * 2048 > h.unpackedTotal &&
          (h.unpackedTotal < 100000000 || arc.Length() > static_cast<int64_t>(h.packedTotal)))
        output.Preallocate(static_cast<int64_t>(h.unpackedTotal));

      if (!(h.flags & kFileSplitBefore)) {
        if (h.method == kMethodStored) {
          DataIO::CopyStored(dataIO, static_cast<int64_t>(h.unpackedTotal));
        } else {
          unpacker->setOutputLimit(h.unpackedTotal);
          unpacker->unpack(h.versionNeeded, (h.flags & kFileSolid) != 0);
        }
      }
      if (arc.IsOpen()) arc.SkipBlock();

      bool broken = false;
      if (!skipping && ~h.dataCrc != dataIO.UnpackedCrc()) {
        ReportError((h.flags & kFileEncrypted) ? MsgEncryptedCrcFailed : MsgCrcFailed, workName);
        broken = true;
        Errors().RecordError(ExitCrc);
      }
      if (!test && !broken) {
        output.SetTimes(&h.modified, nullptr, nullptr);
        output.Close();
        output.SetAttributes(h.attributes);
        prevExtracted = true;
      }
    }
    // A broken output is still open here and, having been created by this run, is deleted
    // when output goes away.
  }
  if (selected) ++matchedCount;
  if (dataIO.NextVolumeMissing() || !arc.IsOpen()) return false;
  if (!extract && !arc.solid) arc.SkipBlock();
  return true;
}

bool Extractor::ExtractDirectory(Archive& arc, bool extract) {
  const FileHeader& h = arc.fileHeader;
  if (!extract) return true;
  ++filesExtracted;
  const WChar* wide = destWideName[0] != 0 ? destWideName : nullptr;
  bool made = MakeFolder(destName, wide, h.attributes) == 0;
  bool exists = false;
  if (!made) {
    exists = FileExists(destName, wide);
    if (exists && !IsFolderAttributes(GetAttributes(destName, wide))) {
      bool rejected = false;
      CreateTarget(nullptr, destName, destWideName, &rejected,
                   static_cast<int64_t>(h.unpackedTotal), h.dosTime);
      exists = false;
      wide = destWideName[0] != 0 ? destWideName : nullptr;
    }
    CreatePath(destName, wide, true);
    made = MakeFolder(destName, wide, h.attributes) == 0;
  }
  if (made) {
    prevExtracted = true;
  } else if (exists) {
    SetAttributesByName(destName, wide, h.attributes);
    prevExtracted = true;
  } else {
    ReportError(MsgCannotCreateFolder, destName);
    Errors().RecordError(ExitCreate);
  }
  if (prevExtracted) SetFolderTimes(destName, &h.modified, nullptr, nullptr);
  return true;
}
