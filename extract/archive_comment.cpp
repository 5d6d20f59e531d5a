// Comment and sub-block data reading.
#include "extract/archive_comment.h"

#include <cstring>

#include "archive/archive.h"
#include "extract/data_io.h"
#include "platform/charset.h"
#include "platform/heap.h"
#include "report/error_reporter.h"
#include "unpack/unpacker.h"

// The header's CRC, method and version are checked before any data is read. A header CRC mismatch
// records exit code 3. An unsupported method or version fails without recording anything.
bool ReadSubBlockData(Archive& arc, Array<uint8_t>* out, File* file) {
  const FileHeader& h = arc.subHeader;
  if (arc.headerCrc != h.crc) {
    Errors().RecordError(kExitCrc);
    return false;
  }
  if (h.method < kMethodStored || h.method > kMethodBest || h.versionNeeded > kUnpackVersion36)
    return false;
  // With no packed bytes and no continuation there is nothing to read, so the call returns true
  // and leaves out and file as they were.
  if (h.packedSize == 0 && !(h.flags & kFileSplitAfter)) return true;

  // A pipeline and a fresh decoder of their own: sub-block data never continues a solid stream.
  DataIO io;
  Unpacker unpacker(io);
  unpacker.Init();
  io.BeginSubBlock(arc, file, h);
  if (file == nullptr && out != nullptr) {
    // The buffer grows with the data that arrives, never to a size the header merely claims.
    out->Clear();
    // A header that claims 100 MiB gets a 16 MiB limit. Writes that would pass the limit are
    // dropped but still count in the CRC and size check below.
    io.TargetMemory(out, h.unpackedSize < kSubBlockMemoryLimit ? h.unpackedSize
                                                               : kSubBlockMemoryLimit);
  }
  if (h.flags & kFileEncrypted) {
    // Encrypted data with no password fails here without recording an error.
    if (arc.GetPassword().IsEmpty()) return false;
    io.SetDecryption(h.versionNeeded, arc.GetPassword(), (h.flags & kFileSalt) ? h.salt : nullptr,
                     h.versionNeeded >= kUnpackVersion36);
  }
  unpacker.SetOutputLimit(h.unpackedSize);
  if (h.method == kMethodStored) DataIO::CopyStored(io, h.unpackedSize);
  else unpacker.Unpack(h.versionNeeded, false);
  // The header holds the finished CRC, so it is compared with the complement of the running one. A
  // short or long output, or a decoder that stopped damaged, fails as well.
  if (h.dataCrc != ~io.UnpackedCrc() || io.UnpackedCount() != h.unpackedSize ||
      unpacker.Damaged()) {
    Errors().RecordError(kExitCrc);
    // out is emptied so that no caller uses data that failed the check.
    if (out != nullptr) out->Resize(0);
    return false;
  }
  return true;
}

size_t ReadCommentText(Archive& arc, Array<uint8_t>& out) {
  bool wide = (arc.subHeader.attributes & kSubBlockWideText) != 0;
  if (!ReadSubBlockData(arc, &out, nullptr)) return 0;
  if (!wide) return out.Count();
  // An odd trailing byte is ignored, so 7 bytes give 3 units.
  size_t n = out.Count() / 2;
  WChar* units = static_cast<WChar*>(HeapAllocate((n + 1) * sizeof(WChar)));
  RawToWide(out.Data(), units, n);
  units[n] = 0;
  // The buffer gets room for up to four ANSI bytes per unit plus a terminator, so 3 units give 13
  // bytes.
  out.Resize(4 * n + 1);
  // A failed conversion leaves an empty string.
  if (!WideToAnsi(units, reinterpret_cast<char*>(out.Data()), 4 * n + 1)) out[0] = 0;
  out[4 * n] = 0;
  HeapRelease(units);
  out.Resize(std::strlen(reinterpret_cast<const char*>(out.Data())));
  return out.Count();
}

bool LoadComment(Archive& arc, Array<uint8_t>& out) {
  if (!arc.hasComment) return false;
  // SavedPosition restores the archive's position on every return below.
  SavedPosition saved(arc);
  if (arc.mainHeader.flags & kMainOldComment) {
    // Comments of the older kind are not decoded.
    arc.Seek(static_cast<int64_t>(arc.archiveStart + kFirstBlockOffset), 0);
    arc.ReadBlockHeader();
    if (out.Count() == 0) return false;
    // The added terminator keeps the in-place OemToAnsi and the strlen inside the buffer, and the
    // final Resize drops it from the count again.
    out.Push(0);
    OemToAnsi(reinterpret_cast<char*>(out.Data()), reinterpret_cast<char*>(out.Data()),
              out.Count());
    out.Resize(std::strlen(reinterpret_cast<const char*>(out.Data())));
    return out.Count() > 0;
  }
  // The search starts right after the signature and the main header. A missing CMT sub-block means
  // there is no comment.
  arc.Seek(static_cast<int64_t>(arc.archiveStart + kSignatureSize + arc.mainHeader.size), 0);
  if (arc.FindSubBlock("CMT") == 0) return false;
  return ReadCommentText(arc, out) > 0;
}
