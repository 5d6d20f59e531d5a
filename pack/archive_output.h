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
//
// Volumes: given a VolumeSet and a volume size, the archive is split into volumes of at most
// that many bytes (a stub before the first volume's archive is not counted). Every volume starts
// with the signature and the main header; headers are never cut, a block that does not fit goes
// to the next volume. An entry's data is cut into pieces, one per volume, each with its own copy
// of the header: split flags, the packed CRC of the piece in place of the data CRC (the last
// piece keeps the entry's), encrypted pieces in whole cipher blocks. A volume that is followed by
// another ends with an end block saying so. Zeros are written, not passed over, in volumes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pack/archive_writer.h"

class File;
class VolumeSet;

class ArchiveOutput {
 public:
  // file: open for reading and writing, positioned where the archive starts (after a stub).
  // Writes the signature.
  explicit ArchiveOutput(File& file);
  // Writes into volumes' current file, positioned where the archive starts, and splits the
  // archive into volumes of at most volumeSize bytes.
  ArchiveOutput(VolumeSet& volumes, uint64_t volumeSize);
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
  // Drops the entry's data written so far; its data starts again (described from now on by
  // layout when one is given, which matters for the pieces cut before FinishEntry).
  void DropData(const EntrySpec* layout = nullptr);
  // Completes the header: the data area is what WriteData wrote; layout gives the rest
  // (unpackedSize and dataCrc included).
  void FinishEntry(const EntrySpec& layout);

 private:
  void WriteHeld();
  void Put(const void* data, size_t size);
  // Writes the finished header of the entry or piece in progress into its room.
  void CompleteHeader(const EntrySpec& layout);

  // Volumes.
  bool Splitting() const { return volumes_ != nullptr; }
  int64_t Used();
  // Makes sure that size bytes (and the closing end block) fit in the current volume, going on
  // in the next one when they do not.
  void MakeRoom(uint64_t size);
  // Ends the current volume and starts the next with its signature and main header.
  void NextVolume();
  // Room for the header of the next piece of the entry in progress.
  void BeginPiece();
  // Bytes of data the current piece can take in all.
  uint64_t PieceCapacity();
  // The current piece is full: completes its header and goes on in the next volume.
  void CutPiece();
  [[noreturn]] void VolumeTooSmall();
  // Moves size bytes at from to to inside the file; the regions may overlap.
  void MoveData(int64_t from, int64_t to, uint64_t size);

  File* file_;
  ArchiveWriter writer_;
  int64_t entryStart_ = 0;
  size_t reserved_ = 0;    // room left for the header of the entry in progress
  uint64_t dataSize_ = 0;  // its data written so far
  bool holeAtEnd_ = false;  // the last of it was passed over, beyond the file's end

  VolumeSet* volumes_ = nullptr;  // null: one file
  uint64_t volumeSize_ = 0;
  int64_t volumeStart_ = 0;   // where the current volume's archive starts in its file
  int64_t openingEnd_ = 0;    // the end of its signature and main header
  MainSpec main_;             // for the main header of every volume after the first
  size_t endSize_ = 0;        // the end block closing a volume
  // The entry in progress, when split.
  EntrySpec layout_;
  int pieces_ = 0;            // pieces completed in earlier volumes
  uint32_t pieceCrc_ = 0xFFFFFFFF;  // running CRC of the current piece's data
  size_t slack_ = 0;          // how much its header may grow beyond reserved_
  uint64_t grain_ = 1;        // pieces hold whole multiples of this (cipher blocks)
  // Where the entry's first piece began, for DropData.
  int firstVolume_ = 0;
  int64_t firstStart_ = 0;
  int64_t firstVolumeStart_ = 0;
  int64_t firstOpeningEnd_ = 0;
};
