// HeaderBuffer: the bytes of one block header while it is read, decrypted and parsed, and the
// parsing of every header kind into its record.
//
// Reads never leave the bytes obtained: a field beyond them reads as zero, so a header whose size
// is below its fixed fields, or whose name field is longer than the header, parses into harmless
// values instead of touching other memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "archive/header_cipher.h"
#include "platform/array.h"

class File;

class HeaderBuffer {
 public:
  explicit HeaderBuffer(File* source);
  // Reads the header from memory instead of a file (the same rules apply).
  HeaderBuffer(const uint8_t* data, size_t size);
  HeaderBuffer(const HeaderBuffer&) = delete;
  HeaderBuffer& operator=(const HeaderBuffer&) = delete;

  void SetDecryptor(HeaderCipher* decryptor) { decryptor_ = decryptor; }

  // Obtains count more header bytes; with a decryptor, whole 16-byte blocks are read.
  void Fill(size_t count);
  uint8_t GetU8();
  uint16_t GetU16();
  uint32_t GetU32();
  void GetBytes(void* destination, size_t count);
  // Moves the cursor forward without copying.
  void Skip(size_t count) { cursor_ += count; }

  size_t Available() const { return available_; }
  size_t Cursor() const { return cursor_; }
  // Bytes read beyond Available: the padding of an encrypted header.
  size_t Padding() const { return bytes_.Count() - available_; }
  // Low 16 bits of the CRC-32 from offset 2 up to the cursor (parsedOnly) or to Available;
  // 0xFFFF when at most two bytes were obtained.
  uint16_t HeaderCrc(bool parsedOnly) const;
  const uint8_t* Bytes() const { return bytes_.Data(); }

 private:
  size_t ReadSource(uint8_t* destination, size_t count);

  Array<uint8_t> bytes_;
  File* source_ = nullptr;
  const uint8_t* memory_ = nullptr;
  size_t memorySize_ = 0;
  size_t memoryPosition_ = 0;
  size_t available_ = 0;
  size_t cursor_ = 0;
  HeaderCipher* decryptor_ = nullptr;
};

// Where a parsed header goes: the reader keeps the last header of each kind.
struct HeaderTargets {
  BlockHeader& block;
  MainHeader& main;
  FileHeader& file;  // type 0x74
  FileHeader& sub;   // type 0x7A
  EndArchiveHeader& end;
};

enum class HeaderStatus {
  kNoBlock,    // nothing could be read
  kBadSize,    // size below the 7 common bytes
  kParsed,
};

// Reads one whole block header from the buffer's source (7 bytes, then the rest) and parses it
// by type. dataSize receives the data size of a skipped block type with flag 0x8000, else 0.
HeaderStatus ReadBlockHeaderBytes(HeaderBuffer& buffer, const HeaderTargets& targets,
                                  uint32_t* dataSize);

void ParseCommonHeader(HeaderBuffer& buffer, BlockHeader& block);
void ParseMainHeader(HeaderBuffer& buffer, const BlockHeader& block, MainHeader& main);
void ParseFileHeader(HeaderBuffer& buffer, const BlockHeader& block, FileHeader& header);
void ParseEndHeader(HeaderBuffer& buffer, const BlockHeader& block, EndArchiveHeader& end);
void ParseExtendedTimes(HeaderBuffer& buffer, FileHeader& header);

// Decodes the compact 16-bit form of a name against its 8-bit form. Writes at most capacity
// units, the terminator included; returns the number of units before the terminator.
size_t DecodeWideName(const char* name8, size_t name8Length, const uint8_t* encoded,
                      size_t encodedLength, WChar* out, size_t capacity);

// Normalises a parsed file header: old directory attribute, attributes of foreign hosts, and
// '/' in names turned into '\'.
void FixFileHeader(FileHeader& header);
