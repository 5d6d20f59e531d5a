#include "extract/data_io.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "crypt/crc32.h"
#include "crypt/crypt_key.h"
#include "driver/user_interface.h"
#include "extract/error_reporter.h"
#include "platform/array.h"

void DataIO::Reset() {
  toMemory = false;
  memoryLeft = 0;
  memoryPos = nullptr;
  packedLeft = 0;
  showProgress = true;
  testMode = false;
  skipUnpackedCrc = false;
  source = nullptr;
  destination = nullptr;
  subHeader = nullptr;
  continuesInNextVolume = false;
  nextVolumeMissing = false;
  packedRead = 0;
  unpackedCrc = 0xFFFFFFFF;
  packedCrc = 0xFFFFFFFF;
  decryptionMethod = 0;
}

void DataIO::AttachFiles(Archive* src, File* dst) {
  if (src != nullptr) source = src;
  if (dst != nullptr) destination = dst;
}

void DataIO::SetDecryption(int method, const char* password, const uint8_t* salt,
                           bool handsOff) {
  decryptionMethod = password[0] != 0 ? method : 0;
  SetCryptKey(decryptor, password, salt, handsOff, method < 29);
}

void DataIO::TargetMemory(uint8_t* buffer, int32_t size) {
  toMemory = true;
  memoryPos = buffer;
  memoryLeft = size;
}

int DataIO::ReadPacked(uint8_t* buffer, int count) {
  int total = 0;
  int last = 0;
  uint8_t* p = buffer;
  while (count > 0) {
    int n = count;
    if (packedLeft < n) n = static_cast<int>(packedLeft < 0 ? 0 : packedLeft);
    if (source == nullptr || !source->IsOpen()) return -1;
    last = source->Read(p, n);
    if (last < 0) break;
    const FileHeader& governing = subHeader != nullptr ? *subHeader : source->fileHeader;
    if (governing.flags & 0x0002) packedCrc = Crc32Update(packedCrc, p, static_cast<size_t>(last));
    packedRead += last;
    p += last;
    total += last;
    count -= last;
    packedLeft -= last;
    if (packedLeft == 0 && continuesInNextVolume) {
      if (!SwitchVolume(*source, this)) {
        nextVolumeMissing = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (source != nullptr && showProgress)
    UI().ShowProgress(ProgressPercent(static_cast<uint64_t>(source->blockStart + packedRead),
                                      static_cast<uint64_t>(archiveLength)));
  int result = last;
  if (last != -1) {
    result = total;
    // Encrypted data is stored in whole blocks and callers ask for multiples of 16 bytes, so
    // rounding up stays inside their buffer.
    if (decryptionMethod != 0) decryptor.AesDecryptBlocks(buffer, (total + 15) & ~15);
  }
  Errors().PollCancel();
  return result;
}

void DataIO::WriteUnpacked(const uint8_t* buffer, size_t count) {
  if (toMemory) {
    if (count <= static_cast<size_t>(memoryLeft < 0 ? 0 : memoryLeft)) {
      std::memcpy(memoryPos, buffer, count);
      memoryPos += count;
      memoryLeft -= static_cast<int32_t>(count);
    }
  } else if (!testMode && destination != nullptr) {
    destination->Write(buffer, static_cast<int>(count));
  }
  if (!skipUnpackedCrc) unpackedCrc = Crc32Update(unpackedCrc, buffer, count);
  Errors().PollCancel();
}

void DataIO::CopyStored(DataIO& io, int64_t size) {
  const int kChunk = 65536;
  Array<uint8_t> chunk(kChunk);
  uint8_t* buffer = chunk.Data();
  for (;;) {
    int n = io.ReadPacked(buffer, kChunk);
    if (n <= 0) break;
    if (n > size) n = static_cast<int>(size < 0 ? 0 : size);
    io.WriteUnpacked(buffer, static_cast<size_t>(n));
    size -= n;
  }
}
