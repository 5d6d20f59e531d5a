#include "extract/extractor.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "extract/create_target.h"
#include "extract/extract_options.h"
#include "extract/metadata.h"
#include "extract/name_mask.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "report/display_text.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "report/user_interface.h"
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
  return MatchesNameMask(name, mask);
}

Extractor::Extractor() : unpacker_(new Unpacker(dataIO_)) {
  unpacker_->Init();
  dataIO_.UseWriter(&writer_);
}

Extractor::~Extractor() { delete unpacker_; }

void Extractor::RunExtraction(ExtractOptions& options) {
  // Links already in the destination are never followed out of it.
  LinkGuard guard;
  const char* name;
  const WChar* wide;
  options.archiveNames.Rewind();
  while (options.archiveNames.GetNext(&name, &wide)) ExtractOneArchive(options, name, wide);
  ApplyFolderModes();
  if (filesExtracted_ == 0) Errors().RecordError(kExitWarning);
}

void Extractor::ExtractOneArchive(ExtractOptions& options, const char* name,
                                  const WChar* wideName) {
  Archive arc(&options.password, options.shareWrite);
  if (!arc.OpenOrReport(name, wideName)) {
    Errors().RecordError(kExitOpen);
    return;
  }
  if (!arc.Identify(true)) {
    if (HasExtension(name, "vop")) Errors().RecordError(kExitWarning);
    return;
  }
  if (!arc.IsOpen()) return;

  dataIO_.StartArchive(arc);
  matchedCount_ = 0;
  if (!options.password.IsEmpty()) password_.CopyFrom(options.password);
  prevExtracted_ = false;
  signatureSeen_ = false;
  allExact_ = true;
  for (;;) {
    int64_t size = arc.ReadBlockHeader();
    if (!ProcessEntry(options, arc, size)) break;
  }
}

bool Extractor::ProcessEntry(ExtractOptions& options, Archive& arc, int64_t headerSize) {
  if (headerSize <= 0) {
    if (!dataIO_.ContinuesInNextVolume()) return false;
    if (!SwitchVolume(arc, nullptr)) {
      Errors().RecordError(kExitWarning);
      return false;
    }
    signatureSeen_ = false;
  }
  switch (arc.currentType) {
    case kBlockFile:
      return ProcessFileHeader(options, arc);
    case kBlockOldAuthenticity:
    case kBlockSignature:
      signatureSeen_ = true;
      break;
    case kBlockSub:
      if (std::strcmp(arc.subHeader.name, "AV") == 0) signatureSeen_ = true;
      if (prevExtracted_)
        ProcessSubBlock(options, arc, destName_, destWideName_[0] != 0 ? destWideName_ : nullptr);
      break;
    case kBlockEnd:
      if (!ReadOnInNextVolume(arc)) return false;
      signatureSeen_ = false;
      return true;
    default:
      break;
  }
  arc.SkipBlock();
  return true;
}

bool Extractor::ProcessFileHeader(ExtractOptions& options, Archive& arc) {
  FileHeader& h = arc.fileHeader;
  prevExtracted_ = false;
  if (signatureSeen_) return false;
  if (matchedCount_ >= options.fileMasks.Count() && allExact_) return false;

  Entry entry;
  OemToAnsi(h.name, h.name);
  CopyName(entry.name, h.name);
  entry.wideName[0] = 0;
  entry.selected = SelectEntry(options, entry.name, h.IsDirectory());
  NameEntry(h, entry);
  // Labels and folders carry no data to decode: the next header is at the entry's declared
  // end, never inside its data area, so that every walk of the archive sees the same entries.
  if (arc.IsVolumeLabel()) {
    arc.SkipBlock();
    return true;
  }
  // Old versions, and names that leave nothing below the destination ("." or "a\.."), are
  // passed over.
  if ((h.flags & kFileOldVersion) || entry.name[0] == 0) entry.selected = false;
  if (h.hostSystem == kHostPosix) {
    entry.hasMode = true;
    entry.mode = h.attributes;
  }
  arc.NormaliseAttributes();
  dataIO_.NoteEntrySplit((h.flags & kFileSplitAfter) != 0);
  arc.Seek(arc.nextBlock - static_cast<int64_t>(h.packedTotal), 0);

  // Entries neither wanted nor needed for a solid stream are passed over.
  if (entry.selected || arc.solid) {
    if (!PrepareEntry(options, arc, entry)) return false;
    if (arc.IsDirectory()) {
      arc.SkipBlock();
      return ExtractDirectory(arc, entry, entry.extract && options.command != 'T');
    }
    File output;
    CreateOutput(arc, entry, output);
    if (!entry.extract && arc.solid) {
      // Decoded all the same, to keep the solid stream going.
      entry.skipping = true;
      entry.test = true;
      entry.extract = true;
    }
    if (entry.extract) {
      DecodeEntry(arc, entry, output);
      FinishEntry(arc, entry, output);
    }
    // A broken output is still open here and, having been created by this run, is deleted
    // when output goes away.
  }
  if (entry.selected) ++matchedCount_;
  if (dataIO_.NextVolumeMissing() || !arc.IsOpen()) return false;
  if (!entry.extract && !arc.solid) arc.SkipBlock();
  return true;
}

bool Extractor::SelectEntry(ExtractOptions& options, const char* name, bool isFolder) {
  const char* mask;
  options.fileMasks.Rewind();
  while (options.fileMasks.GetNext(&mask)) {
    if (MatchesMask(name, mask)) {
      // A folder named by its mask is followed by its contents, which the mask selects too.
      bool folderMask = isFolder && std::strcmp(mask, "*") != 0;
      if (CompareNoCase(name, mask) != 0 || folderMask) allExact_ = false;
      return true;
    }
  }
  return false;
}

// Control characters become '_', the rule Windows applies to names it refuses: a name that
// holds an escape sequence would otherwise act on the terminal of whoever lists the folder.
void Extractor::NameEntry(const FileHeader& h, Entry& entry) {
  if (h.flags & kFileWideName) {
    ConvertPathW(h.wideName, entry.wideName);
    for (WChar* p = entry.wideName; *p != 0; ++p)
      if (*p < 0x20 || (*p >= 0x7F && *p <= 0x9F)) *p = '_';
    char narrow[kNameUnits];
    if (WideToAnsi(entry.wideName, narrow, sizeof narrow)) {
      narrow[kNameUnits - 1] = 0;
      if (IsNameUsable(narrow)) CopyName(entry.name, narrow);
    }
  }
  ConvertPath(entry.name, entry.name);
  for (char* p = entry.name; *p != 0; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '_';
}

bool Extractor::PrepareEntry(const ExtractOptions& options, Archive& arc, Entry& entry) {
  const FileHeader& h = arc.fileHeader;
  entry.test = options.command == 'T';
  entry.skipping = !entry.selected;
  if (!UI().AnnounceFile(entry.name, entry.skipping)) return false;
  if ((h.flags & kFileEncrypted) && password_.IsEmpty()) {
    if (!UI().AskPassword(entry.name, password_) || password_.IsEmpty()) {
      // Logged directly: the cancelled prompt has already ended the active run, which would
      // silence a reported error.
      char line[kNameUnits + 64];
      FormatNamesMessage(line, sizeof line, LoadText(kMsgWrongPassword), entry.name);
      UI().LogErrorLine(nullptr);
      UI().LogErrorLine(line);
      return false;
    }
  }
  CopyName(destName_, entry.name);
  if (h.flags & kFileWideName) CopyWide(destWideName_, entry.wideName);
  else destWideName_[0] = 0;
  entry.extract = !entry.skipping && !(h.flags & kFileSplitBefore);
  if (h.versionNeeded != kUnpackVersion29 && h.versionNeeded != kUnpackVersion36 &&
      h.method != kMethodStored) {
    Errors().Report(kExitWarning, kMsgUnknownMethod, entry.name);
    entry.extract = false;
  }
  return true;
}

void Extractor::CreateOutput(Archive& arc, Entry& entry, File& output) {
  const FileHeader& h = arc.fileHeader;
  if (!entry.extract || entry.test) return;
  bool rejected = false;
  int64_t size = static_cast<int64_t>(h.unpackedTotal);
  if (CreateTarget(&output, destName_, destWideName_, &rejected, size, h.dosTime)) return;
  entry.extract = false;
  if (rejected) return;
  Errors().Report(kExitCreate, kMsgCannotCreate, destName_);
  if (IsNameUsable(destName_)) return;
  // A name the system refuses: one more try with the refused characters replaced.
  MakeNameUsable(destName_, true);
  CreatePath(destName_, nullptr, true);
  destWideName_[0] = 0;
  if (CreateTarget(&output, destName_, nullptr, &rejected, size, h.dosTime))
    entry.extract = true;
  else
    ReportError(kMsgCannotCreate, destName_);
}

void Extractor::DecodeEntry(Archive& arc, Entry& entry, File& output) {
  const FileHeader& h = arc.fileHeader;
  if (!entry.skipping) {
    if (!entry.test && output.IsDevice()) Errors().FatalWriteError(destName_);
    ++filesExtracted_;
  }
  if (!entry.test) writer_.BeginFile(static_cast<int64_t>(h.unpackedTotal));
  dataIO_.BeginEntry(arc, &output, static_cast<int64_t>(h.packedTotal), entry.test,
                     entry.skipping);
  dataIO_.SetDecryption((h.flags & kFileEncrypted) ? h.versionNeeded : 0, password_,
                        (h.flags & kFileSalt) ? h.salt : nullptr,
                        h.versionNeeded >= kUnpackVersion36);

  // Room for the whole file up front, unless the sizes look made up: a ratio beyond 2048 to
  // one, or a huge file in an archive smaller than its packed size.
  if (!entry.test && !arc.brokenHeader && h.packedTotal * 2048 > h.unpackedTotal &&
      (h.unpackedTotal < 100000000 || arc.Length() > static_cast<int64_t>(h.packedTotal)))
    output.Reserve(static_cast<int64_t>(h.unpackedTotal));

  if (!(h.flags & kFileSplitBefore)) {
    if (h.method == kMethodStored) {
      DataIO::CopyStored(dataIO_, static_cast<int64_t>(h.unpackedTotal));
    } else {
      unpacker_->SetOutputLimit(h.unpackedTotal);
      unpacker_->Unpack(h.versionNeeded, (h.flags & kFileSolid) != 0);
      entry.damaged = unpacker_->Damaged();
    }
  }
  // The file's data is all in before anything follows it: a write's failure is reported
  // before the CRC's, and the file is closed with nothing outstanding.
  dataIO_.FlushOutput();
  if (arc.IsOpen()) arc.SkipBlock();
}

void Extractor::FinishEntry(Archive& arc, Entry& entry, File& output) {
  const FileHeader& h = arc.fileHeader;
  // Data of another length than declared is damaged too, whatever its CRC: the output was
  // given room for the declared size. An entry whose size was left open ran to the end of its
  // data or stream; its CRC alone judges it. A stream the decoder found damaged fails whatever
  // the CRC says: it stopped short, and its sender may have made the CRC match that.
  bool lengthWrong = !h.SizeUnknown() && dataIO_.UnpackedCount() != h.unpackedTotal;
  if (!entry.skipping && (~h.dataCrc != dataIO_.UnpackedCrc() || lengthWrong || entry.damaged)) {
    Errors().Report(kExitCrc, (h.flags & kFileEncrypted) ? kMsgEncryptedCrcFailed : kMsgCrcFailed,
                    entry.name);
    return;
  }
  if (entry.test) return;
  output.SetTimes(&h.modified, nullptr, nullptr);
  output.Close();
  // After the close: a read-only mode must not stop the file's own writing. A mode the system
  // takes says all the attributes would, so they are set only without one.
  if (!entry.hasMode ||
      !SetPermissions(destName_, destWideName_[0] != 0 ? destWideName_ : nullptr, entry.mode))
    output.SetAttributes(h.attributes);
  prevExtracted_ = true;
}

bool Extractor::ExtractDirectory(Archive& arc, const Entry& entry, bool extract) {
  const FileHeader& h = arc.fileHeader;
  if (!extract) return true;
  ++filesExtracted_;
  const WChar* wide = destWideName_[0] != 0 ? destWideName_ : nullptr;
  bool made = MakeFolder(destName_, wide, h.attributes) == 0;
  bool exists = false;
  if (!made) {
    exists = FileExists(destName_, wide);
    if (exists && !IsFolderAttributes(GetAttributes(destName_, wide))) {
      bool rejected = false;
      CreateTarget(nullptr, destName_, destWideName_, &rejected,
                   static_cast<int64_t>(h.unpackedTotal), h.dosTime);
      exists = false;
      wide = destWideName_[0] != 0 ? destWideName_ : nullptr;
    }
    CreatePath(destName_, wide, true);
    made = MakeFolder(destName_, wide, h.attributes) == 0;
  }
  if (made) {
    prevExtracted_ = true;
  } else if (exists) {
    SetAttributesByName(destName_, wide, h.attributes);
    prevExtracted_ = true;
  } else {
    Errors().Report(kExitCreate, kMsgCannotCreateFolder, destName_);
  }
  if (prevExtracted_) SetFolderTimes(destName_, &h.modified, nullptr, nullptr);
  if (prevExtracted_ && entry.hasMode)
    folderModes_.push_back({std::vector<char>(destName_, destName_ + std::strlen(destName_) + 1),
                            wide != nullptr ? std::u16string(wide) : std::u16string(),
                            entry.mode});
  return true;
}

// Deepest first, so that a folder that loses its write permission has nothing more to take.
void Extractor::ApplyFolderModes() {
  for (auto it = folderModes_.rbegin(); it != folderModes_.rend(); ++it)
    SetPermissions(it->name.data(), it->wideName.empty() ? nullptr : it->wideName.c_str(),
                   it->mode);
  folderModes_.clear();
}
