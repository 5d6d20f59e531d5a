#include "pack/archive_output.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "crypt/crc32.h"
#include "pack/volume_set.h"
#include "platform/failure_hook.h"
#include "platform/file.h"
#include "report/error_reporter.h"
#include "report/user_interface.h"

namespace {
// The largest piece for one system call, and the buffer of a data move.
constexpr size_t kPiece = size_t(1) << 20;
// Common header and volume number.
constexpr size_t kVolumeEndSize = 9;
}  // namespace

ArchiveOutput::ArchiveOutput(File& file) : file_(&file) { WriteHeld(); }

ArchiveOutput::ArchiveOutput(VolumeSet& volumes, uint64_t volumeSize)
    : file_(&volumes.Current()), volumes_(&volumes), volumeSize_(volumeSize) {
  volumeStart_ = file_->Tell();
  // Nothing to go on from before the main header: what does not fit there never fits.
  openingEnd_ = INT64_MAX;
  WriteHeld();
}

void ArchiveOutput::WriteHeld() {
  ByteVector bytes = writer_.TakeData();
  MakeRoom(bytes.size());
  Put(bytes.data(), bytes.size());
}

void ArchiveOutput::Put(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    size_t n = std::min(size, kPiece);
    file_->Write(p, static_cast<int>(n));
    p += n;
    size -= n;
  }
}

void ArchiveOutput::AddMainHeader(const MainSpec& layout) {
  MainSpec first = layout;
  if (Splitting()) {
    main_ = layout;
    main_.flags |= kMainVolume;
    if (volumes_->NewNumbering()) main_.flags |= kMainNewNumbering;
    endSize_ = writer_.SealedSize(kVolumeEndSize);
    first = main_;
    first.flags |= kMainFirstVolume;
  }
  writer_.AddMainHeader(first);
  WriteHeld();
  openingEnd_ = file_->Tell();
}

void ArchiveOutput::AddComment(const std::string& text) {
  writer_.AddComment(text);
  WriteHeld();
}

void ArchiveOutput::AddEntry(const EntrySpec& layout, const void* data, size_t size) {
  if (Splitting() && size > 0) {
    // Data that may have to be cut goes the way of streamed data.
    EntrySpec whole = layout;
    if (!whole.dataCrc) whole.dataCrc = ~Crc32Update(0xFFFFFFFF, data, size);
    BeginEntry(whole, size);
    WriteData(data, size);
    FinishEntry(whole);
    return;
  }
  writer_.AddEntry(layout, data, size);
  WriteHeld();
}

void ArchiveOutput::AddEnd(const EndSpec& layout) {
  EndSpec end = layout;
  if (Splitting()) {
    end.flags |= kEndVolumeNumber;
    end.volumeNumber = static_cast<uint16_t>(volumes_->Index());
  }
  writer_.AddEnd(end);
  // Its room was kept free in every volume.
  ByteVector bytes = writer_.TakeData();
  Put(bytes.data(), bytes.size());
}

void ArchiveOutput::BeginEntry(const EntrySpec& layout, uint64_t packedSizeGuess) {
  reserved_ = writer_.SealedSize(ArchiveWriter::EntryHeader(layout, packedSizeGuess, 0).size());
  if (Splitting()) {
    layout_ = layout;
    pieces_ = 0;
    EntrySpec large = layout;
    large.largeSizes = true;
    size_t largest = writer_.SealedSize(ArchiveWriter::EntryHeader(large, 0, 0).size());
    slack_ = largest > reserved_ ? largest - reserved_ : 0;
    grain_ = (layout.flags & kFileEncrypted) ? 16 : 1;
    // The header and the first of its data together, unless there is no data.
    MakeRoom(reserved_ + slack_ + (packedSizeGuess > 0 ? grain_ : 0));
    firstVolume_ = volumes_->Index();
    firstVolumeStart_ = volumeStart_;
    firstOpeningEnd_ = openingEnd_;
  }
  BeginPiece();
  firstStart_ = entryStart_;
}

void ArchiveOutput::BeginPiece() {
  entryStart_ = file_->Tell();
  // Zeros until the header is known; a run that ends early deletes the whole archive.
  std::vector<uint8_t> room(reserved_, 0);
  Put(room.data(), room.size());
  dataSize_ = 0;
  pieceCrc_ = 0xFFFFFFFF;
}

void ArchiveOutput::WriteData(const void* data, size_t size) {
  if (size == 0) return;
  if (!Splitting()) {
    Put(data, size);
    dataSize_ += size;
    holeAtEnd_ = false;
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    uint64_t capacity = PieceCapacity();
    if (dataSize_ >= capacity) {
      CutPiece();
      continue;
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, capacity - dataSize_));
    Put(p, n);
    pieceCrc_ = Crc32Update(pieceCrc_, p, n);
    dataSize_ += n;
    p += n;
    size -= n;
  }
}

void ArchiveOutput::WriteZeros(uint64_t count) {
  if (Splitting()) {
    // Every piece needs the CRC of its bytes, and a hole cannot be cut between volumes.
    static const uint8_t kZeros[4096] = {};
    while (count > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof kZeros));
      WriteData(kZeros, n);
      count -= n;
    }
    return;
  }
  file_->Seek(static_cast<int64_t>(count), 1);
  dataSize_ += count;
  holeAtEnd_ = true;
}

void ArchiveOutput::DropData(const EntrySpec* layout) {
  if (Splitting()) {
    if (layout != nullptr) layout_ = *layout;
    if (volumes_->Index() != firstVolume_) {
      file_ = &volumes_->Reopen(firstVolume_);
      volumeStart_ = firstVolumeStart_;
      openingEnd_ = firstOpeningEnd_;
    }
    entryStart_ = firstStart_;
    pieces_ = 0;
    pieceCrc_ = 0xFFFFFFFF;
  }
  file_->Seek(entryStart_ + static_cast<int64_t>(reserved_), 0);
  // Gives the space back at once: the data written again may be all the disk has room for.
  file_->Truncate();
  dataSize_ = 0;
  holeAtEnd_ = false;
}

void ArchiveOutput::FinishEntry(const EntrySpec& layout) {
  if (Splitting() && pieces_ > 0) {
    EntrySpec last = layout;
    last.flags |= kFileSplitBefore;
    CompleteHeader(last);
    return;
  }
  CompleteHeader(layout);
}

void ArchiveOutput::CompleteHeader(const EntrySpec& layout) {
  ByteVector header = writer_.SealHeader(ArchiveWriter::EntryHeader(layout, dataSize_, 0));
  int64_t dataStart = entryStart_ + static_cast<int64_t>(reserved_);
  int64_t dataEnd = entryStart_ + static_cast<int64_t>(header.size() + dataSize_);
  if (holeAtEnd_) {
    // Zeros passed over at the end of the data: the file has to reach past them.
    file_->Seek(dataStart + static_cast<int64_t>(dataSize_), 0);
    file_->Truncate();
    holeAtEnd_ = false;
  }
  if (header.size() != reserved_) {
    MoveData(dataStart, entryStart_ + static_cast<int64_t>(header.size()), dataSize_);
    if (header.size() < reserved_) {
      // What the data occupied beyond its new end would otherwise stay at the archive's end.
      file_->Seek(dataEnd, 0);
      file_->Truncate();
    }
  }
  file_->Seek(entryStart_, 0);
  Put(header.data(), header.size());
  file_->Seek(dataEnd, 0);
}

int64_t ArchiveOutput::Used() { return file_->Tell() - volumeStart_; }

void ArchiveOutput::MakeRoom(uint64_t size) {
  if (!Splitting()) return;
  if (static_cast<uint64_t>(Used()) + size + endSize_ <= volumeSize_) return;
  if (file_->Tell() <= openingEnd_) VolumeTooSmall();
  NextVolume();
  if (static_cast<uint64_t>(Used()) + size + endSize_ > volumeSize_) VolumeTooSmall();
}

void ArchiveOutput::NextVolume() {
  EndSpec end;
  end.flags = kEndNextVolume | kEndVolumeNumber;
  end.volumeNumber = static_cast<uint16_t>(volumes_->Index());
  writer_.AddEnd(end);
  ByteVector bytes = writer_.TakeData();
  Put(bytes.data(), bytes.size());

  file_ = &volumes_->Next();
  volumeStart_ = 0;
  uint8_t signature[kSignatureSize];
  CopyArchiveSignature(signature);
  Put(signature, sizeof signature);
  writer_.AddMainHeader(main_);
  bytes = writer_.TakeData();
  Put(bytes.data(), bytes.size());
  openingEnd_ = file_->Tell();
}

uint64_t ArchiveOutput::PieceCapacity() {
  int64_t dataStart = entryStart_ + static_cast<int64_t>(reserved_) - volumeStart_;
  uint64_t taken = static_cast<uint64_t>(dataStart) + slack_ + endSize_;
  if (taken >= volumeSize_) return 0;
  uint64_t capacity = volumeSize_ - taken;
  return capacity - capacity % grain_;
}

void ArchiveOutput::CutPiece() {
  if (dataSize_ == 0) {
    // Not a byte fitted beside the header: the whole entry starts in the next volume instead.
    if (pieces_ > 0 || entryStart_ <= openingEnd_) VolumeTooSmall();
    file_->Seek(entryStart_, 0);
    file_->Truncate();
    NextVolume();
    firstVolume_ = volumes_->Index();
    firstVolumeStart_ = volumeStart_;
    firstOpeningEnd_ = openingEnd_;
    BeginPiece();
    firstStart_ = entryStart_;
    if (PieceCapacity() == 0) VolumeTooSmall();
    return;
  }
  EntrySpec piece = layout_;
  piece.flags |= kFileSplitAfter;
  if (pieces_ > 0) piece.flags |= kFileSplitBefore;
  piece.dataCrc = ~pieceCrc_;
  // The room was sized for the sizes of the whole entry; the piece's header keeps that size
  // when it can, so that its data need not move.
  if (writer_.SealedSize(ArchiveWriter::EntryHeader(piece, dataSize_, 0).size()) != reserved_)
    piece.largeSizes = true;
  CompleteHeader(piece);
  NextVolume();
  ++pieces_;
  BeginPiece();
  if (PieceCapacity() == 0) VolumeTooSmall();
}

void ArchiveOutput::VolumeTooSmall() {
  char line[160];
  std::snprintf(line, sizeof line,
                "The volume size of %llu bytes is too small for the archive's headers",
                static_cast<unsigned long long>(volumeSize_));
  UI().LogErrorLine(line);
  Errors().FatalExit(kExitFatal);
}

void ArchiveOutput::MoveData(int64_t from, int64_t to, uint64_t size) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kPiece)));
  // Moving towards the end, the last piece goes first so that nothing is overwritten unread.
  bool backwards = to > from;
  uint64_t done = 0;
  while (done < size) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, buffer.size()));
    int64_t offset = static_cast<int64_t>(backwards ? size - done - n : done);
    file_->Seek(from + offset, 0);
    size_t got = 0;
    while (got < n) {
      int r = file_->Read(buffer.data() + got, static_cast<int>(n - got));
      // The data was written just before: missing bytes mean the file was cut from outside.
      if (r <= 0) FailRead(file_->Name());
      got += static_cast<size_t>(r);
    }
    file_->Seek(to + offset, 0);
    Put(buffer.data(), n);
    done += n;
  }
}
