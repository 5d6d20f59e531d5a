// DataIO: the pipeline of one entry's data. Packed bytes come from the archive (decrypted in
// place when the entry is encrypted) and go to the decoder or, for stored entries, straight
// through; unpacked bytes go to the output file or into a memory buffer. On the way it keeps
// the CRC-32 of the unpacked data and of the packed bytes of a split piece, reports progress,
// polls for cancellation and crosses into the next volume.
//
// No buffering happens here: reads go from the archive file into the caller's buffer and
// writes from the caller's buffer to the output file, or through the run's OutputWriter, which
// may write them on another thread (see UseWriter).
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/aes.h"
#include "crypt/password.h"
#include "platform/array.h"
#include "unpack/unpack_stream.h"

class Archive;
class File;
class OutputWriter;
struct FileHeader;

class DataIO : public UnpackStream {
 public:
  DataIO() = default;

  // A new archive: its length scales the progress bar; no entry continues yet.
  void StartArchive(Archive& source);
  // Called at each file header: whether the entry goes on in the next volume, which the
  // extraction loop needs even for entries it does not decode.
  void NoteEntrySplit(bool continuesInNextVolume);
  // Prepares the decoding of the current entry: packedSize bytes in this volume from source,
  // output to destination (null: nowhere). test writes nothing; skipCrc leaves the CRC alone
  // (entries decoded only to keep a solid stream going).
  void BeginEntry(Archive& source, File* destination, int64_t packedSize, bool test,
                  bool skipCrc);
  // The entries' output goes through writer from now on (null: straight to the file); a
  // sub-block's output never does. FlushOutput waits until it is all written.
  void UseWriter(OutputWriter* writer) { writer_ = writer; }
  void FlushOutput();
  // Prepares the reading of the current sub-block's data (header): the packed CRC follows its
  // flags, no progress is shown, output to destination or (with TargetMemory) to memory.
  void BeginSubBlock(Archive& source, File* destination, const FileHeader& header);
  // method: the entry's versionNeeded when it is encrypted, else 0; salt is 8 bytes or null.
  void SetDecryption(int method, const Password& password, const uint8_t* salt, bool handsOff);
  // Unpacked bytes are appended to out, which grows as they arrive, up to limit bytes; a write
  // that does not fit in what is left is dropped whole (its bytes still count in the CRC).
  void TargetMemory(Array<uint8_t>* out, size_t limit);

  int ReadPacked(uint8_t* buffer, int count) override;
  void WriteUnpacked(const uint8_t* buffer, size_t count) override;

  // Copies a stored entry of size bytes from io's source to its destination.
  static void CopyStored(DataIO& io, int64_t size);

  // The running (not complemented) CRC of the unpacked bytes, and how many there were.
  uint32_t UnpackedCrc() const { return unpackedCrc_; }
  uint64_t UnpackedCount() const { return unpackedCount_; }
  bool ContinuesInNextVolume() const { return continuesInNextVolume_; }
  // The next volume of a split entry could not be opened: the entry and the run end.
  bool NextVolumeMissing() const { return nextVolumeMissing_; }

 private:
  // Switches the source to the next volume and goes on with the entry's next piece.
  bool ContinueInNextVolume();

  // Where packed bytes come from.
  Archive* source_ = nullptr;
  const FileHeader* subHeader_ = nullptr;  // the sub-block being read, else null (file entry)
  int64_t packedLeft_ = 0;                 // packed bytes left in this volume's piece
  int64_t packedRead_ = 0;                 // packed bytes read of this piece (for progress)
  uint32_t packedCrc_ = 0xFFFFFFFF;        // running CRC of this piece's packed bytes
  bool continuesInNextVolume_ = false;     // the piece goes on in the next volume
  bool nextVolumeMissing_ = false;
  int64_t archiveLength_ = 0;              // of the current volume, for the progress bar
  bool showProgress_ = true;
  AesDecryptor decryptor_;
  int decryptionMethod_ = 0;               // 0: the data is not encrypted

  // Where unpacked bytes go.
  File* destination_ = nullptr;
  OutputWriter* writer_ = nullptr;        // the run's writer, or null
  OutputWriter* entryWriter_ = nullptr;   // the current output's: writer_, or null (sub-blocks)
  bool testMode_ = false;                  // decode and check, write nothing
  Array<uint8_t>* memory_ = nullptr;       // the memory target, or null
  size_t memoryLimit_ = 0;
  bool skipUnpackedCrc_ = false;
  uint32_t unpackedCrc_ = 0xFFFFFFFF;
  uint64_t unpackedCount_ = 0;             // bytes through WriteUnpacked, dropped ones too
};
