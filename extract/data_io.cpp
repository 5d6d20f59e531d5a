/*
 * Moves an entry's data between the archive, the decoder and the output. The calls run in order:
 * StartArchive once per archive, NoteEntrySplit at each header, then BeginEntry or BeginSubBlock
 * with SetDecryption, and after that the decoder's ReadPacked and WriteUnpacked calls. ReadPacked
 * counts packed bytes per volume piece and, when a piece ends and the entry goes on, switches the
 * volume itself. WriteUnpacked sends bytes to memory, the writer or the file, and keeps an
 * unpacked CRC and count that span all pieces of the entry.
 */
#include "extract/data_io.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/format.h"
#include "archive/volume.h"
#include "crypt/crc32.h"
#include "crypt/crypt_key.h"
#include "extract/output_writer.h"
#include "platform/array.h"
#include "report/error_reporter.h"
#include "report/user_interface.h"

void DataIO::StartArchive(Archive& source) {
  source_ = &source;
  archiveLength_ = source.Length();
  continuesInNextVolume_ = false;
}

void DataIO::NoteEntrySplit(bool continuesInNextVolume) {
  continuesInNextVolume_ = continuesInNextVolume;
  nextVolumeMissing_ = false;
}

void DataIO::BeginEntry(Archive& source, File* destination, int64_t packedSize, bool test,
                        bool skipCrc) {
  source_ = &source;
  destination_ = destination;
  // Each entry takes the run's writer as set by UseWriter. Sub-blocks clear it.
  entryWriter_ = writer_;
  packedLeft_ = packedSize;
  packedRead_ = 0;
  packedCrc_ = 0xFFFFFFFF;
  unpackedCrc_ = 0xFFFFFFFF;
  unpackedCount_ = 0;
  testMode_ = test;
  skipUnpackedCrc_ = skipCrc;
}

void DataIO::BeginSubBlock(Archive& source, File* destination, const FileHeader& header) {
  source_ = &source;
  destination_ = destination;
  entryWriter_ = nullptr;
  subHeader_ = &header;
  packedLeft_ = static_cast<int64_t>(header.packedSize);
  continuesInNextVolume_ = (header.flags & kFileSplitAfter) != 0;
  showProgress_ = false;
}

void DataIO::SetDecryption(int method, const Password& password, const uint8_t* salt,
                           bool handsOff) {
  // An empty password leaves the method at 0, so ReadPacked decrypts nothing.
  decryptionMethod_ = !password.IsEmpty() ? method : 0;
  SetCryptKey(decryptor_, password.Text(), salt, handsOff, method < kUnpackVersion29);
}

void DataIO::TargetMemory(Array<uint8_t>* out, size_t limit) {
  memory_ = out;
  memoryLimit_ = limit;
}

void DataIO::FlushOutput() {
  if (entryWriter_ != nullptr) entryWriter_->Flush();
}

bool DataIO::ContinueInNextVolume() {
  // The volume prompt and its messages come after every write before them.
  FlushOutput();
  NextPiece next;
  next.packedCrc = packedCrc_;
  if (!SwitchVolume(*source_, &next)) {
    nextVolumeMissing_ = true;
    return false;
  }
  continuesInNextVolume_ = next.continuesAfter;
  packedLeft_ = next.packedSize;
  archiveLength_ = next.archiveLength;
  // Only the packed counters restart for the new piece. The unpacked CRC and count carry on.
  packedRead_ = 0;
  packedCrc_ = 0xFFFFFFFF;
  return true;
}

int DataIO::ReadPacked(uint8_t* buffer, int count) {
  if (entryWriter_ != nullptr) entryWriter_->CheckFailure();
  int total = 0;
  int last = 0;
  uint8_t* p = buffer;
  while (count > 0) {
    int n = count;
    // Reads are cut to what is left of the piece: a request for 65536 bytes with 1000 left reads
    // 1000.
    if (packedLeft_ < n) n = static_cast<int>(packedLeft_ < 0 ? 0 : packedLeft_);
    if (source_ == nullptr || !source_->IsOpen()) return -1;
    last = source_->Read(p, n);
    if (last < 0) break;
    // The packed CRC is kept only for pieces that continue. This is judged by the sub-block's
    // header when a sub-block is being read, else by the file header.
    const FileHeader& governing = subHeader_ != nullptr ? *subHeader_ : source_->fileHeader;
    if (governing.flags & kFileSplitAfter)
      packedCrc_ = Crc32Update(packedCrc_, p, static_cast<size_t>(last));
    packedRead_ += last;
    p += last;
    total += last;
    count -= last;
    packedLeft_ -= last;
    // At the end of a continuing piece, the rest of the request comes from the next volume.
    // Otherwise there is one read per call, which may return fewer bytes than asked.
    if (packedLeft_ == 0 && continuesInNextVolume_) {
      if (!ContinueInNextVolume()) return -1;
      continue;
    }
    break;
  }
  if (source_ != nullptr && showProgress_)
    UI().ShowProgress(ProgressPercent(static_cast<uint64_t>(source_->blockStart + packedRead_),
                                      static_cast<uint64_t>(archiveLength_)));
  // A read that returns -1 makes the call return -1 even when earlier passes of the loop had read
  // bytes.
  int result = last;
  if (last != -1) {
    result = total;
    // Encrypted data is stored in whole blocks and callers ask for multiples of 16 bytes, so
    // rounding up stays inside their buffer.
    if (decryptionMethod_ != 0) decryptor_.AesDecryptBlocks(buffer, (total + 15) & ~15);
  }
  Errors().PollCancel();
  return result;
}

void DataIO::WriteUnpacked(const uint8_t* buffer, size_t count) {
  if (memory_ != nullptr) {
    // A write is kept only if it fits whole: with a limit of 10 and nothing stored yet, an 11-byte
    // write keeps nothing.
    if (count <= memoryLimit_ - memory_->Count()) memory_->Append(buffer, count);
  } else if (!testMode_ && destination_ != nullptr) {
    if (entryWriter_ != nullptr)
      entryWriter_->Write(*destination_, buffer, count);
    else
      destination_->Write(buffer, static_cast<int>(count));
  }
  if (!skipUnpackedCrc_) unpackedCrc_ = Crc32Update(unpackedCrc_, buffer, count);
  unpackedCount_ += count;
  Errors().PollCancel();
}

void DataIO::CopyStored(DataIO& io, int64_t size) {
  const int kChunk = 65536;
  Array<uint8_t> chunk(kChunk);
  uint8_t* buffer = chunk.Data();
  for (;;) {
    int n = io.ReadPacked(buffer, kChunk);
    if (n <= 0) break;
    // Bytes beyond the declared size are read but not written.
    if (n > size) n = static_cast<int>(size < 0 ? 0 : size);
    io.WriteUnpacked(buffer, static_cast<size_t>(n));
    size -= n;
  }
}
