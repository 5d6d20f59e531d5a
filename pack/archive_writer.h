// ArchiveWriter: builds Vop archives in memory, byte for byte, with correct header CRCs. It can
// produce every structure the reader parses: the signature, the main header and its flags, file
// headers with every optional field, directories, named sub-blocks (CMT, ACL, STM, RR, AV),
// blocks of unknown type with a data area and the end block. Entry data is given already packed
// (EntryPacker stores, compresses and encrypts it). Each block description can override the stored
// CRC and size, so that tests can build broken and hostile archives with the same code.
//
// Encrypted headers: with a HeaderEncryptor installed, every block after the main header is
// written as an 8-byte salt and the header padded with zeros to whole 16-byte blocks, encrypted.
//
// ArchiveOutput (archive_output.h) writes archives of any size straight into a file with the
// same header layout; it takes the finished blocks from here with TakeData.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/format.h"

using ByteVector = std::vector<uint8_t>;

// Encrypts one block header (size a multiple of 16) in place under the key of its salt.
class HeaderEncryptor {
 public:
  virtual ~HeaderEncryptor() = default;
  virtual void Encrypt(const uint8_t salt[kSaltSize], uint8_t* data, size_t size) = 0;
};

// Overrides for hostile and broken headers: the stored CRC and size field as given.
struct BlockOverrides {
  std::optional<uint16_t> crc;
  std::optional<uint16_t> size;
};

struct MainSpec {
  uint16_t flags = 0;            // solid, new numbering, encrypted headers, old comment ...
  uint16_t avPosHigh = 0;
  uint32_t avPos = 0;
  uint8_t cryptVersion = 0;      // written when flags has kMainCryptVersion
  BlockOverrides overrides;
};

// One time of the extended-time field. For the modification time the DOS time of the header
// is used; the others carry their own.
struct ExtendedTime {
  bool present = false;
  uint32_t dosTime = 0;
  bool addSecond = false;
  uint32_t remainder = 0;        // 24-bit count of 100-ns units
  int precision = 0;             // 0..3: how many of its most significant bytes are stored
};

enum class WideNameForm { kNone, kCompact, kUtf8 };

// A file entry (type 0x74) or a named sub-block (type 0x7A).
struct EntrySpec {
  uint8_t type = kBlockFile;
  // Flags beyond those the writer derives (0x8000, 64-bit sizes, wide name, salt, extended
  // time): split, encrypted, solid, dictionary class or directory, old version.
  uint16_t flags = 0;
  std::string name;              // OEM name, or the sub-block's type name
  std::u16string wideName;
  WideNameForm wideForm = WideNameForm::kNone;
  std::optional<ByteVector> rawNameField;  // the name field exactly as given
  uint64_t unpackedSize = 0;
  std::optional<uint64_t> packedSize;  // default: the size of the data given
  bool largeSizes = false;       // 64-bit fields even when the sizes fit in 32 bits
  uint8_t hostSystem = 2;
  std::optional<uint32_t> dataCrc;  // default: CRC-32 of the data given (right for stored data)
  uint32_t dosTime = 0x5A8C6000;    // 2025-04-12 12:00:00
  uint8_t versionNeeded = 29;
  uint8_t method = kMethodStored;
  uint32_t attributes = 0x20;
  std::optional<std::vector<uint8_t>> salt;  // 8 bytes
  ExtendedTime times[4];         // modified, created, accessed, archived
  ByteVector extraData;               // sub-blocks only
  BlockOverrides overrides;
};

struct EndSpec {
  uint16_t flags = 0;
  uint32_t archiveDataCrc = 0;   // written with kEndDataCrc
  uint16_t volumeNumber = 0;     // written with kEndVolumeNumber
  BlockOverrides overrides;
};

class ArchiveWriter {
 public:
  // Starts the archive with the signature.
  ArchiveWriter();

  // Headers added from now on are encrypted; every header gets the given salt (one salt keeps
  // the reader's key cache warm; each header still stores its own copy).
  void SetHeaderEncryptor(HeaderEncryptor* encryptor) { encryptor_ = encryptor; }
  void SetHeaderSalt(const uint8_t salt[kSaltSize]);
  // Every encrypted header gets a fresh random salt of its own (instead of the one set above).
  void SetFreshHeaderSalts(bool fresh) { freshHeaderSalts_ = fresh; }

  void AddMainHeader(const MainSpec& layout = MainSpec());
  void AddEntry(const EntrySpec& layout, const void* data = nullptr, size_t size = 0);
  // Stored file with name and data; the unpacked size is the data size.
  void AddStoredFile(const std::string& name, const std::string& data);
  void AddDirectory(const std::string& name);
  // CMT sub-block with 8-bit text, or UTF-16 text when wide (bit 0x1 of its attributes).
  void AddComment(const std::string& text);
  void AddWideComment(const std::u16string& text);
  void AddAcl(const ByteVector& descriptor);
  void AddStream(const std::u16string& streamName, const ByteVector& data);
  void AddRecoveryRecord(uint32_t sectors, const ByteVector& data);
  void AddAuthenticity();
  // A block of a type the reader skips; with data, flag 0x8000 and the data size at offset 7.
  void AddUnknownBlock(uint8_t type, uint16_t flags, const ByteVector& headerTail,
                       const ByteVector& data = ByteVector());
  void AddEnd(const EndSpec& layout = EndSpec());
  void AddRaw(const ByteVector& bytes);

  const ByteVector& Data() const { return bytes_; }
  bool WriteFile(const char* path) const;
  // Hands over the bytes made so far and holds none from then on.
  ByteVector TakeData();

  // A finished header as it is stored: as it is, or with encrypted headers its salt followed
  // by the header padded and encrypted.
  ByteVector SealHeader(ByteVector header);
  // The stored size of a header of headerSize bytes.
  size_t SealedSize(size_t headerSize) const;

  // The bytes of one finished header (CRC and size filled in), for tests of the layout.
  static ByteVector EntryHeader(const EntrySpec& layout, uint64_t dataSize, uint32_t dataCrc);
  static ByteVector MainHeaderBytes(const MainSpec& layout);

 private:
  void AddBlock(ByteVector header, const void* data, size_t size);

  ByteVector bytes_;
  HeaderEncryptor* encryptor_ = nullptr;
  bool freshHeaderSalts_ = false;
  uint8_t headerSalt_[kSaltSize] = {0x4B, 0x65, 0x6C, 0x76, 0x6F, 0x78, 0x53, 0x46};
};

// The compact 16-bit name encoding of wide against the 8-bit name, as stored after the zero byte.
ByteVector EncodeWideName(const std::string& name8, const std::u16string& wide);
std::string WideToUtf8(const std::u16string& wide);

// Fills salt with random bytes from the system's generator.
void FreshSalt(uint8_t salt[kSaltSize]);

// An installer: the stub program followed by the archive.
ByteVector JoinToStub(const ByteVector& stub, const ByteVector& archive);
bool ReadWholeFile(const char* path, ByteVector& out);
bool WriteWholeFile(const char* path, const ByteVector& bytes);
