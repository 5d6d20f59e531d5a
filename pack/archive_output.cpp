#include "pack/archive_output.h"

#include <algorithm>
#include <vector>

#include "platform/failure_hook.h"
#include "platform/file.h"

namespace {
// The largest piece for one system call, and the buffer of a data move.
constexpr size_t kPiece = size_t(1) << 20;
}  // namespace

ArchiveOutput::ArchiveOutput(File& file) : file_(file) { WriteHeld(); }

void ArchiveOutput::WriteHeld() {
  ByteVector bytes = writer_.TakeData();
  Put(bytes.data(), bytes.size());
}

void ArchiveOutput::Put(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    size_t n = std::min(size, kPiece);
    file_.Write(p, static_cast<int>(n));
    p += n;
    size -= n;
  }
}

void ArchiveOutput::AddMainHeader(const MainSpec& layout) {
  writer_.AddMainHeader(layout);
  WriteHeld();
}

void ArchiveOutput::AddComment(const std::string& text) {
  writer_.AddComment(text);
  WriteHeld();
}

void ArchiveOutput::AddEntry(const EntrySpec& layout, const void* data, size_t size) {
  writer_.AddEntry(layout, data, size);
  WriteHeld();
}

void ArchiveOutput::AddEnd(const EndSpec& layout) {
  writer_.AddEnd(layout);
  WriteHeld();
}

void ArchiveOutput::BeginEntry(const EntrySpec& layout, uint64_t packedSizeGuess) {
  entryStart_ = file_.Tell();
  reserved_ = writer_.SealedSize(ArchiveWriter::EntryHeader(layout, packedSizeGuess, 0).size());
  // Zeros until the header is known; a run that ends early deletes the whole archive.
  std::vector<uint8_t> room(reserved_, 0);
  Put(room.data(), room.size());
  dataSize_ = 0;
}

void ArchiveOutput::WriteData(const void* data, size_t size) {
  if (size == 0) return;
  Put(data, size);
  dataSize_ += size;
  holeAtEnd_ = false;
}

void ArchiveOutput::WriteZeros(uint64_t count) {
  file_.Seek(static_cast<int64_t>(count), 1);
  dataSize_ += count;
  holeAtEnd_ = true;
}

void ArchiveOutput::DropData() {
  file_.Seek(entryStart_ + static_cast<int64_t>(reserved_), 0);
  // Gives the space back at once: the data written again may be all the disk has room for.
  file_.Truncate();
  dataSize_ = 0;
  holeAtEnd_ = false;
}

void ArchiveOutput::FinishEntry(const EntrySpec& layout) {
  ByteVector header = writer_.SealHeader(ArchiveWriter::EntryHeader(layout, dataSize_, 0));
  int64_t dataStart = entryStart_ + static_cast<int64_t>(reserved_);
  int64_t dataEnd = entryStart_ + static_cast<int64_t>(header.size() + dataSize_);
  if (holeAtEnd_) {
    // Zeros passed over at the end of the data: the file has to reach past them.
    file_.Seek(dataStart + static_cast<int64_t>(dataSize_), 0);
    file_.Truncate();
    holeAtEnd_ = false;
  }
  if (header.size() != reserved_) {
    MoveData(dataStart, entryStart_ + static_cast<int64_t>(header.size()), dataSize_);
    if (header.size() < reserved_) {
      // What the data occupied beyond its new end would otherwise stay at the archive's end.
      file_.Seek(dataEnd, 0);
      file_.Truncate();
    }
  }
  file_.Seek(entryStart_, 0);
  Put(header.data(), header.size());
  file_.Seek(dataEnd, 0);
}

void ArchiveOutput::MoveData(int64_t from, int64_t to, uint64_t size) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kPiece)));
  // Moving towards the end, the last piece goes first so that nothing is overwritten unread.
  bool backwards = to > from;
  uint64_t done = 0;
  while (done < size) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, buffer.size()));
    int64_t offset = static_cast<int64_t>(backwards ? size - done - n : done);
    file_.Seek(from + offset, 0);
    size_t got = 0;
    while (got < n) {
      int r = file_.Read(buffer.data() + got, static_cast<int>(n - got));
      // The data was written just before: missing bytes mean the file was cut from outside.
      if (r <= 0) FailRead(file_.Name());
      got += static_cast<size_t>(r);
    }
    file_.Seek(to + offset, 0);
    Put(buffer.data(), n);
    done += n;
  }
}
