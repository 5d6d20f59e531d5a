// ArchiveOutput: writes an archive straight into a file, so that entries of any size pass
// through bounded memory. The small blocks (main header, comment, folders, the end) are made by
// an ArchiveWriter and written as soon as they are finished. An entry with data is written as
// room for its header, then its data in pieces as they are packed; FinishEntry seeks back and
// fills the room with the completed header (sizes, 64-bit size fields, data CRC, header CRC).
//
// The room is sized for the header as it would be if the data came out at the size guessed at
// the start. When the completed header is larger or smaller after all (the 64-bit size fields
// turned out to be needed, or not), the data area is moved to fit it, so the archive is byte for
// byte what the in-memory writer makes of the same entries. The file therefore has to be
// seekable. Write, read and seek failures end the run through the error reporter, which deletes
// the unfinished archive.
//
// Data is always written at the end of the file (dropping data and moving it cut the file
// behind it), so zeros can be passed over instead of written: a stored sparse file stays sparse
// in the archive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pack/archive_writer.h"

class File;

class ArchiveOutput {
 public:
  // file: open for reading and writing, positioned where the archive starts (after a stub).
  // Writes the signature.
  explicit ArchiveOutput(File& file);
  ArchiveOutput(const ArchiveOutput&) = delete;
  ArchiveOutput& operator=(const ArchiveOutput&) = delete;

  // As ArchiveWriter's, for the headers written from now on.
  void SetHeaderEncryptor(HeaderEncryptor* encryptor) { writer_.SetHeaderEncryptor(encryptor); }
  void SetFreshHeaderSalts(bool fresh) { writer_.SetFreshHeaderSalts(fresh); }

  // Blocks whose data is at hand, written at once.
  void AddMainHeader(const MainSpec& layout = MainSpec());
  void AddComment(const std::string& text);
  void AddEntry(const EntrySpec& layout, const void* data = nullptr, size_t size = 0);
  void AddEnd(const EndSpec& layout = EndSpec());

  // An entry whose data follows: room for its header, sized as if the data area were to be
  // packedSizeGuess bytes.
  void BeginEntry(const EntrySpec& layout, uint64_t packedSizeGuess);
  void WriteData(const void* data, size_t size);
  // count zero bytes of data, passed over: a hole where the file system keeps one.
  void WriteZeros(uint64_t count);
  // Drops the entry's data written so far; its data starts again.
  void DropData();
  // Completes the header: the data area is what WriteData wrote; layout gives the rest
  // (unpackedSize and dataCrc included).
  void FinishEntry(const EntrySpec& layout);

 private:
  void WriteHeld();
  void Put(const void* data, size_t size);
  // Moves size bytes at from to to inside the file; the regions may overlap.
  void MoveData(int64_t from, int64_t to, uint64_t size);

  File& file_;
  ArchiveWriter writer_;
  int64_t entryStart_ = 0;
  size_t reserved_ = 0;    // room left for the header of the entry in progress
  uint64_t dataSize_ = 0;  // its data written so far
  bool holeAtEnd_ = false;  // the last of it was passed over, beyond the file's end
};
