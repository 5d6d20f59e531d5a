// The records of the Vop archive format: the signature, block types and flag words, and the parsed
// forms of the block headers the reader understands. All integers in the file are little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/array.h"
#include "platform/time_value.h"
#include "platform/wide_char.h"

// "Vop!" 0x1A 0x07 0x00. The program never holds these seven bytes in one piece: a
// self-extractor searches its own file for them, and must find only the joined archive.
constexpr size_t kSignatureSize = 7;
bool IsArchiveSignature(const uint8_t* bytes);
void CopyArchiveSignature(uint8_t* out);

// Block types.
enum BlockType : uint32_t {
  kBlockMain = 0x73,
  kBlockFile = 0x74,
  kBlockOldComment = 0x75,
  kBlockOldAuthenticity = 0x76,
  kBlockSignature = 0x79,
  kBlockSub = 0x7A,
  kBlockEnd = 0x7B,
};

constexpr uint16_t kBlockHasData = 0x8000;  // unknown blocks: a 32-bit data size at offset 7

// Main header flags.
enum MainFlags : uint16_t {
  kMainVolume = 0x0001,
  kMainOldComment = 0x0002,
  kMainLock = 0x0004,
  kMainSolid = 0x0008,
  kMainNewNumbering = 0x0010,
  kMainAuthenticity = 0x0020,
  kMainProtected = 0x0040,
  kMainEncryptedHeaders = 0x0080,
  kMainFirstVolume = 0x0100,
  kMainCryptVersion = 0x0200,
};

// File and sub-block header flags.
enum FileFlags : uint16_t {
  kFileSplitBefore = 0x0001,
  kFileSplitAfter = 0x0002,
  kFileEncrypted = 0x0004,
  kFileOldComment = 0x0008,
  kFileSolid = 0x0010,
  kFileDictionaryMask = 0x00E0,
  kFileDirectory = 0x00E0,
  kFileLargeSizes = 0x0100,
  kFileWideName = 0x0200,
  kFileSalt = 0x0400,
  kFileOldVersion = 0x0800,
  kFileExtTime = 0x1000,
};

// The unpacked size of an entry whose writer could not give it: the 32-bit field holds
// 0xFFFFFFFF (without kFileLargeSizes) and the size reads as this.
constexpr uint64_t kUnknownUnpackedTotal = 0x7FFFFFFF00000000ull;

// End-of-archive flags.
enum EndFlags : uint16_t {
  kEndNextVolume = 0x0001,
  kEndDataCrc = 0x0002,
  kEndReservedTail = 0x0004,
  kEndVolumeNumber = 0x0008,
};

// Unpack versions (versionNeeded): 20 the oldest this reader takes, 29 and 36 the two packed
// formats it decodes (36 also derives keys the hands-off way).
constexpr uint8_t kUnpackVersion20 = 20;
constexpr uint8_t kUnpackVersion29 = 29;
constexpr uint8_t kUnpackVersion36 = 36;

// Host systems: 0 to 2 keep DOS/Windows attributes; an entry made on a POSIX system carries
// its mode (type and permission bits) in the attribute word.
constexpr uint8_t kHostWindows = 2;
constexpr uint8_t kHostPosix = 3;

constexpr uint8_t kMethodStored = 0x30;
constexpr uint8_t kMethodBest = 0x35;
constexpr uint32_t kSubBlockWideText = 0x00000001;  // CMT attribute: the text is UTF-16

constexpr size_t kBlockHeaderSize = 7;
constexpr size_t kMainHeaderSize = 13;
constexpr size_t kFileHeaderFixedSize = 32;
constexpr size_t kNameFieldLimit = 4095;  // longer name fields are cut for parsing
constexpr size_t kSaltSize = 8;
// The first block after the main header, relative to the archive's start.
constexpr size_t kFirstBlockOffset = kSignatureSize + kMainHeaderSize;

struct BlockHeader {
  uint16_t crc = 0;
  uint32_t type = 0;
  uint16_t flags = 0;
  uint16_t size = 0;
};

struct MainHeader : BlockHeader {
  uint16_t avPosHigh = 0;
  uint32_t avPos = 0;
  uint8_t cryptVersion = 0;
};

// A file entry (type 0x74) or a named sub-block (type 0x7A).
struct FileHeader : BlockHeader {
  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  uint8_t hostSystem = 0;
  uint32_t dataCrc = 0;
  uint32_t dosTime = 0;
  uint8_t versionNeeded = 0;
  uint8_t method = 0;
  uint16_t nameLength = 0;
  uint32_t attributes = 0;
  uint32_t packedSizeHigh = 0;
  uint32_t unpackedSizeHigh = 0;
  char name[kNameUnits] = {};    // OEM code page
  WChar wideName[kNameUnits] = {};
  Array<uint8_t> extraData;      // sub-blocks only
  uint8_t salt[kSaltSize] = {};
  TimeValue modified;
  TimeValue created;
  TimeValue accessed;
  TimeValue archived;
  uint64_t packedTotal = 0;
  uint64_t unpackedTotal = 0;

  bool IsDirectory() const { return (flags & kFileDictionaryMask) == kFileDirectory; }
  // The data runs to the end of its packed bytes (stored) or of its stream (packed).
  bool SizeUnknown() const {
    return !(flags & kFileLargeSizes) && unpackedTotal == kUnknownUnpackedTotal;
  }
};

struct EndArchiveHeader : BlockHeader {
  uint32_t archiveDataCrc = 0;
  uint16_t volumeNumber = 0;
};
