// DataIO: the pipeline of one entry's data. Packed bytes come from the archive (decrypted in
// place when the entry is encrypted) and go to the decoder or, for stored entries, straight
// through; unpacked bytes go to the output file or into a memory buffer. On the way it keeps
// the CRC-32 of the unpacked data and of the packed bytes of a split piece, reports progress,
// polls for cancellation and crosses into the next volume.
//
// No buffering happens here: reads go from the archive file into the caller's buffer and
// writes from the caller's buffer to the output file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/aes.h"
#include "unpack/unpack_stream.h"

class Archive;
class File;
struct FileHeader;

class DataIO : public UnpackStream {
 public:
  DataIO() { Reset(); }

  // Clears the per-entry state; archiveLength is kept.
  void Reset();
  // Sets each of source and destination that is not null.
  void AttachFiles(Archive* src, File* dst);
  // method: the entry's versionNeeded when it is encrypted, else 0. The password buffer is
  // 128 bytes; salt is 8 bytes or null.
  void SetDecryption(int method, const char* password, const uint8_t* salt, bool handsOff);
  void TargetMemory(uint8_t* buffer, int32_t size);

  int ReadPacked(uint8_t* buffer, int count) override;
  void WriteUnpacked(const uint8_t* buffer, size_t count) override;

  // Copies a stored entry of size bytes from io's source to its destination.
  static void CopyStored(DataIO& io, int64_t size);

  bool toMemory;
  int32_t memoryLeft;
  uint8_t* memoryPos;
  int64_t packedLeft;
  bool showProgress;
  bool testMode;
  bool skipUnpackedCrc;
  Archive* source;
  File* destination;
  const FileHeader* subHeader;
  AesDecryptor decryptor;
  bool continuesInNextVolume;
  bool nextVolumeMissing;
  int64_t archiveLength = 0;
  int64_t packedRead;
  uint32_t unpackedCrc;
  uint32_t packedCrc;
  int decryptionMethod;
};
