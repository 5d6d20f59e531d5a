// Comment and sub-block data reading.
#include "archive/archive_comment.h"

#include <cstring>

#include "archive/archive.h"
#include "crypt/crc32.h"
#include "extract/error_reporter.h"
#include "platform/charset.h"
#include "platform/heap.h"

bool ReadSubBlockData(Archive& arc, Array<uint8_t>* out, File* file) {
  const FileHeader& h = arc.subHeader;
  // headerCrc was set by the ReadBlockHeader that filled subHeader, and the data is read from the
  // position that call left, just after the header.
  if (arc.headerCrc != h.crc) {
    Errors().RecordError(ExitCrc);
    return false;
  }
  // An unknown method or a version above 36 is refused without recording an error.
  if (h.method < kMethodStored || h.method > kMethodBest || h.versionNeeded > 36) return false;
  // Empty data that does not continue in a next volume succeeds and leaves out untouched.
  if (h.packedSize == 0 && !(h.flags & kFileSplitAfter)) return true;
  if ((h.flags & kFileEncrypted) && arc.Password()[0] == 0) return false;
  // Not yet: packed and encrypted data go through the data pipeline and the decoder.
  if (h.method != kMethodStored || (h.flags & kFileEncrypted)) return false;

  // Stored data: at most unpackedSize bytes are kept (the decoder's output limit).
  uint32_t left = h.packedSize;
  uint32_t limit = h.unpackedSize;
  if (out != nullptr) out->Resize(0);
  uint32_t crc = 0xFFFFFFFFu;
  const int kChunk = 0x10000;
  uint8_t* chunk = static_cast<uint8_t*>(HeapAllocate(kChunk));
  while (left > 0) {
    int want = left < static_cast<uint32_t>(kChunk) ? static_cast<int>(left) : kChunk;
    int read = arc.Read(chunk, want);
    // A short read ends the loop; the CRC comparison below then decides.
    if (read <= 0) break;
    left -= static_cast<uint32_t>(read);
    uint32_t keep = static_cast<uint32_t>(read) < limit ? static_cast<uint32_t>(read) : limit;
    limit -= keep;
    crc = Crc32Update(crc, chunk, keep);
    if (out != nullptr) out->Append(chunk, keep);
    if (file != nullptr && keep > 0) file->Write(chunk, static_cast<int>(keep));
  }
  HeapRelease(chunk);
  // A mismatch clears out, but bytes already written to file stay there.
  if (h.dataCrc != ~crc) {
    Errors().RecordError(ExitCrc);
    if (out != nullptr) out->Resize(0);
    return false;
  }
  return true;
}

size_t ReadCommentText(Archive& arc, Array<uint8_t>& out) {
  // For wide text, each UTF-16 unit gets up to 4 ANSI bytes plus a terminator. For example, 10
  // bytes make 5 units and a 21-byte buffer; the size is then cut to the string length.
  bool wide = (arc.subHeader.attributes & kSubBlockWideText) != 0;
  if (!ReadSubBlockData(arc, &out, nullptr)) return 0;
  if (!wide) return out.Count();
  size_t n = out.Count() / 2;
  WChar* units = static_cast<WChar*>(HeapAllocate((n + 1) * sizeof(WChar)));
  RawToWide(out.Data(), units, n);
  units[n] = 0;
  out.Resize(4 * n + 1);
  // A failed conversion yields an empty comment.
  if (!WideToAnsi(units, reinterpret_cast<char*>(out.Data()), 4 * n + 1)) out[0] = 0;
  out[4 * n] = 0;
  HeapRelease(units);
  out.Resize(std::strlen(reinterpret_cast<const char*>(out.Data())));
  return out.Count();
}

bool LoadComment(Archive& arc, Array<uint8_t>& out) {
  if (!arc.hasComment) return false;
  SavedPosition saved(arc);
  if (arc.mainHeader.flags & kMainOldComment) {
    // Comments of the older kind are not decoded.
    arc.Seek(static_cast<int64_t>(arc.archiveStart) + 20, 0);
    arc.ReadBlockHeader();
    if (out.Count() == 0) return false;
    out.Push(0);
    OemToAnsi(reinterpret_cast<char*>(out.Data()), reinterpret_cast<char*>(out.Data()),
              out.Count());
    out.Resize(std::strlen(reinterpret_cast<const char*>(out.Data())));
    return out.Count() > 0;
  }
  // The search starts after the signature and the main header as parsed, so its true size is used.
  arc.Seek(static_cast<int64_t>(arc.archiveStart) + kSignatureSize + arc.mainHeader.size, 0);
  if (arc.FindSubBlock("CMT") == 0) return false;
  return ReadCommentText(arc, out) > 0;
}
