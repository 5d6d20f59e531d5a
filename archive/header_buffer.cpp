// Reading and parsing of block headers. The byte order is little-endian throughout.
#include "archive/header_buffer.h"

#include <cstring>

#include "crypt/crc32.h"
#include "platform/charset.h"
#include "platform/file.h"

HeaderBuffer::HeaderBuffer(File* source) : source_(source) {}

// Reading from memory never goes past memorySize_, whatever count is asked for.
HeaderBuffer::HeaderBuffer(const uint8_t* data, size_t size) : memory_(data), memorySize_(size) {}

size_t HeaderBuffer::ReadSource(uint8_t* destination, size_t count) {
  if (source_ != nullptr) {
    int read = source_->Read(destination, static_cast<int>(count));
    // A failed or empty file read counts as no bytes.
    return read > 0 ? static_cast<size_t>(read) : 0;
  }
  size_t left = memorySize_ - memoryPosition_;
  if (count > left) count = left;
  if (count) std::memcpy(destination, memory_ + memoryPosition_, count);
  memoryPosition_ += count;
  return count;
}

void HeaderBuffer::Fill(size_t count) {
  if (decryptor_ == nullptr) {
    // Without a decryptor, the array is shrunk back to what arrived, so bytes_.Count() always
    // equals available_.
    bytes_.Resize(available_ + count);
    available_ += ReadSource(bytes_.Data() + available_, count);
    bytes_.Resize(available_);
    return;
  }
  // Bytes held past available_ were decrypted by an earlier Fill and are handed out before
  // anything more is read.
  size_t decrypted = bytes_.Count() - available_;
  if (count <= decrypted) {
    available_ += count;
    return;
  }
  // needed is rounded up to whole 16-byte blocks. For example, Fill(7) reads 16 and keeps 9
  // pending; a following Fill(30) reads (21 + 15) & ~15 = 32, so 48 bytes are held, 37 are
  // available and the padding is 11.
  size_t needed = (count - decrypted + 15) & ~static_cast<size_t>(15);
  size_t at = bytes_.Count();
  bytes_.Resize(at + needed);
  size_t read = ReadSource(bytes_.Data() + at, needed);
  // A short read leaves a tail that was never in the file: keep it defined.
  if (read < needed) std::memset(bytes_.Data() + at + read, 0, needed - read);
  decryptor_->DecryptBlocks(bytes_.Data() + at, needed);
  // Only a read of zero bytes leaves available_ unchanged; that is how ReadBlockHeaderBytes
  // detects a missing block.
  if (read > 0) available_ += count;
}

uint8_t HeaderBuffer::GetU8() {
  // Past available_ the value is zero but the cursor still advances, so Cursor can exceed
  // Available.
  uint8_t value = cursor_ < available_ ? bytes_[cursor_] : 0;
  ++cursor_;
  return value;
}

uint16_t HeaderBuffer::GetU16() {
  uint16_t low = GetU8();
  // Little-endian: the first byte is the low byte.
  return static_cast<uint16_t>(low | GetU8() << 8);
}

uint32_t HeaderBuffer::GetU32() {
  uint32_t low = GetU16();
  return low | static_cast<uint32_t>(GetU16()) << 16;
}

void HeaderBuffer::GetBytes(void* destination, size_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  // The same rule applies to byte runs: what lies inside is copied, and the rest is zero-filled.
  size_t inside = cursor_ < available_ ? available_ - cursor_ : 0;
  if (inside > count) inside = count;
  if (inside) std::memcpy(out, bytes_.Data() + cursor_, inside);
  if (count > inside) std::memset(out + inside, 0, count - inside);
  cursor_ += count;
}

uint16_t HeaderBuffer::HeaderCrc(bool parsedOnly) const {
  // The first two bytes are the stored CRC and are left out. For example, with 30 bytes available,
  // the CRC covers bytes 2 to 29.
  if (available_ <= 2) return 0xFFFF;
  size_t end = parsedOnly && cursor_ < available_ ? cursor_ : available_;
  if (end < 2) end = 2;
  uint32_t crc = Crc32Update(0xFFFFFFFFu, bytes_.Data() + 2, end - 2);
  return static_cast<uint16_t>(~crc & 0xFFFF);
}

// ---- parsing -----------------------------------------------------------------------------------

void ParseCommonHeader(HeaderBuffer& buffer, BlockHeader& block) {
  // The common part is 7 bytes: CRC (2), type (1), flags (2), size (2).
  block.crc = buffer.GetU16();
  block.type = buffer.GetU8();
  block.flags = buffer.GetU16();
  block.size = buffer.GetU16();
}

static void CopyCommon(const BlockHeader& from, BlockHeader& to) {
  to.crc = from.crc;
  to.type = from.type;
  to.flags = from.flags;
  to.size = from.size;
}

void ParseMainHeader(HeaderBuffer& buffer, const BlockHeader& block, MainHeader& main) {
  CopyCommon(block, main);
  main.avPosHigh = buffer.GetU16();
  main.avPos = buffer.GetU32();
  // Without the flag, cryptVersion keeps whatever the record already held.
  if (block.flags & kMainCryptVersion) main.cryptVersion = buffer.GetU8();
}

void ParseEndHeader(HeaderBuffer& buffer, const BlockHeader& block, EndArchiveHeader& end) {
  CopyCommon(block, end);
  if (block.flags & kEndDataCrc) end.archiveDataCrc = buffer.GetU32();
  if (block.flags & kEndVolumeNumber) end.volumeNumber = buffer.GetU16();
}

size_t DecodeWideName(const char* name8, size_t name8Length, const uint8_t* encoded,
                      size_t encodedLength, WChar* out, size_t capacity) {
  if (capacity == 0) return 0;
  auto name8At = [&](size_t i) -> unsigned {
    return i < name8Length ? static_cast<uint8_t>(name8[i]) : 0u;
  };
  auto encodedAt = [&](size_t i) -> unsigned { return i < encodedLength ? encoded[i] : 0u; };
  size_t pos = 0;
  size_t d = 0;
  // The first encoded byte is the high byte used by ops 1 and 3. Each flag byte then gives four
  // 2-bit ops, read from the top bits: 0 is one byte, 1 is a byte plus the high byte, 2 is two
  // little-endian bytes, and 3 is a run of length + 2 units copied from the 8-bit name at the same
  // index, optionally shifted by a correction byte.
  unsigned highByte = encodedAt(pos++);
  unsigned flags = 0;
  int flagBits = 0;
  // Decoding stops when the encoded bytes run out or the output is full; reads past either input
  // give zero.
  while (pos < encodedLength && d < capacity) {
    if (flagBits == 0) {
      flags = encodedAt(pos++);
      flagBits = 8;
    }
    switch (flags >> 6) {
      case 0:
        out[d++] = static_cast<WChar>(encodedAt(pos++));
        break;
      case 1:
        out[d++] = static_cast<WChar>(encodedAt(pos++) + (highByte << 8));
        break;
      case 2:
        out[d++] = static_cast<WChar>(encodedAt(pos) + (encodedAt(pos + 1) << 8));
        pos += 2;
        break;
      default: {
        unsigned length = encodedAt(pos++);
        if (length & 0x80) {
          unsigned correction = encodedAt(pos++);
          for (unsigned n = (length & 0x7F) + 2; n > 0 && d < capacity; --n, ++d)
            out[d] = static_cast<WChar>(((name8At(d) + correction) & 0xFF) + (highByte << 8));
        } else {
          for (unsigned n = length + 2; n > 0 && d < capacity; --n, ++d)
            out[d] = static_cast<WChar>(name8At(d));
        }
        break;
      }
    }
    flags = (flags << 2) & 0xFF;
    flagBits -= 2;
  }
  // The terminator always lands inside capacity. For example, with capacity 4 and 4 units decoded,
  // unit 3 becomes the terminator and 3 is returned.
  if (d >= capacity) d = capacity - 1;
  out[d] = 0;
  return d;
}

// The name field of a file entry: 8-bit OEM name, then optionally its 16-bit form.
static void ParseEntryNames(const uint8_t* field, size_t fieldLength, FileHeader& header) {
  header.wideName[0] = 0;
  if (!(header.flags & kFileWideName)) return;
  // A zero byte separates the 8-bit name from the encoded 16-bit form that follows it.
  const void* zero = std::memchr(field, 0, fieldLength);
  if (zero == nullptr) {
    // No zero byte: the whole field is UTF-8, and the OEM name is rebuilt from it.
    Utf8ToWide(reinterpret_cast<const char*>(field), header.wideName, kNameUnits - 1);
    char ansi[kNameUnits];
    if (!WideToAnsi(header.wideName, ansi, sizeof ansi)) ansi[0] = 0;
    ansi[kNameUnits - 1] = 0;
    AnsiToOem(ansi, header.name);
  } else {
    size_t name8Length = static_cast<const uint8_t*>(zero) - field;
    DecodeWideName(reinterpret_cast<const char*>(field), name8Length, field + name8Length + 1,
                   fieldLength - name8Length - 1, header.wideName, kNameUnits);
  }
  // Clearing the flag when nothing was decoded makes later code use the 8-bit name.
  if (header.wideName[0] == 0) header.flags &= static_cast<uint16_t>(~kFileWideName);
}

void ParseFileHeader(HeaderBuffer& buffer, const BlockHeader& block, FileHeader& header) {
  CopyCommon(block, header);
  header.packedSize = buffer.GetU32();
  header.unpackedSize = buffer.GetU32();
  header.hostSystem = buffer.GetU8();
  header.dataCrc = buffer.GetU32();
  header.dosTime = buffer.GetU32();
  header.versionNeeded = buffer.GetU8();
  header.method = buffer.GetU8();
  header.nameLength = buffer.GetU16();
  header.attributes = buffer.GetU32();
  if (header.flags & kFileLargeSizes) {
    header.packedSizeHigh = buffer.GetU32();
    header.unpackedSizeHigh = buffer.GetU32();
  } else {
    header.packedSizeHigh = 0;
    header.unpackedSizeHigh = 0;
    // Without large sizes, 0xFFFFFFFF means unknown; both halves are set so that unpackedTotal
    // equals kUnknownUnpackedTotal and SizeUnknown holds.
    if (header.unpackedSize == 0xFFFFFFFFu) {  // size unknown
      header.unpackedSize = static_cast<uint32_t>(kUnknownUnpackedTotal);
      header.unpackedSizeHigh = static_cast<uint32_t>(kUnknownUnpackedTotal >> 32);
    }
  }
  // For example, high 1 and low 0x10 give 0x100000010.
  header.packedTotal = static_cast<uint64_t>(header.packedSizeHigh) << 32 | header.packedSize;
  header.unpackedTotal =
      static_cast<uint64_t>(header.unpackedSizeHigh) << 32 | header.unpackedSize;

  uint8_t field[kNameFieldLimit + 1];
  // The name field is cut at kNameFieldLimit bytes and zero-terminated, so strlen below stays
  // inside field.
  size_t fieldLength = header.nameLength < kNameFieldLimit ? header.nameLength : kNameFieldLimit;
  buffer.GetBytes(field, fieldLength);
  field[fieldLength] = 0;
  size_t nameLength = std::strlen(reinterpret_cast<const char*>(field));
  if (nameLength > kNameUnits - 1) nameLength = kNameUnits - 1;
  std::memcpy(header.name, field, nameLength);
  header.name[nameLength] = 0;

  header.extraData.Reset();
  header.wideName[0] = 0;
  if (block.type == kBlockSub) {
    // Extra data is whatever the header holds after the 32 fixed bytes, the name and the salt. For
    // example, size 60 with a 3-byte name and no salt gives 25 bytes.
    long extra = static_cast<long>(block.size) - header.nameLength - 32;
    if (header.flags & kFileSalt) extra -= kSaltSize;
    if (extra > 0) {
      header.extraData.Resize(static_cast<size_t>(extra));
      buffer.GetBytes(header.extraData.Data(), static_cast<size_t>(extra));
    }
  } else {
    ParseEntryNames(field, fieldLength, header);
    FixFileHeader(header);
  }
  if (header.flags & kFileSalt) buffer.GetBytes(header.salt, kSaltSize);
  header.modified.SetFromDosTime(header.dosTime);
  header.created.Reset();
  header.accessed.Reset();
  header.archived.Reset();
  if (header.flags & kFileExtTime) ParseExtendedTimes(buffer, header);
}

void ParseExtendedTimes(HeaderBuffer& buffer, FileHeader& header) {
  TimeValue* times[4] = {&header.modified, &header.created, &header.accessed, &header.archived};
  // The word holds four 4-bit groups, the top one for the modified time. Bit 8 means present;
  // other times then read a DOS time; bit 4 adds a second; the low two bits count the remainder
  // bytes, placed at the high end of three bytes (for example, a count of 2 shifts by 8, then by
  // 16).
  unsigned word = buffer.GetU16();
  for (int i = 0; i < 4; ++i) {
    unsigned m = (word >> ((3 - i) * 4)) & 0xF;
    if (!(m & 8)) continue;
    TimeValue& time = *times[i];
    if (i != 0) time.SetFromDosTime(buffer.GetU32());
    if (m & 4) time.second += 1;  // no carry into the minutes
    time.remainder = 0;
    unsigned count = m & 3;
    for (unsigned j = 0; j < count; ++j)
      time.remainder |= static_cast<uint32_t>(buffer.GetU8()) << ((j + 3 - count) * 8);
  }
}

void FixFileHeader(FileHeader& header) {
  // Versions below 20 mark directories only by attribute 0x10; the flag is set so that IsDirectory
  // holds.
  if (header.versionNeeded < kUnpackVersion20 && (header.attributes & 0x10))
    header.flags |= kFileDirectory;
  if (header.hostSystem >= 6) header.attributes = header.IsDirectory() ? 0x10 : 0x20;
  // The name is walked with NextChar rather than byte by byte.
  for (char* p = header.name; *p;) {
    if (*p == '/') *p = '\\';
    p = const_cast<char*>(NextChar(p));
  }
  for (WChar* w = header.wideName; *w; ++w)
    if (*w == u'/') *w = u'\\';
}

HeaderStatus ReadBlockHeaderBytes(HeaderBuffer& buffer, const HeaderTargets& targets,
                                  uint32_t* dataSize) {
  *dataSize = 0;
  // The 7 common bytes come first; how many more to fetch depends on the type and size found in
  // them.
  buffer.Fill(kBlockHeaderSize);
  if (buffer.Available() == 0) return HeaderStatus::kNoBlock;
  BlockHeader& block = targets.block;
  ParseCommonHeader(buffer, block);
  // A size below 7 is rejected here, so block.size - kBlockHeaderSize below never wraps.
  if (block.size < kBlockHeaderSize) return HeaderStatus::kBadSize;
  // Old comment blocks and a main header with the old-comment flag fetch only 6 more bytes,
  // whatever their size says.
  if (block.type == kBlockOldComment ||
      (block.type == kBlockMain && (block.flags & kMainOldComment)))
    buffer.Fill(6);
  else
    buffer.Fill(block.size - kBlockHeaderSize);
  switch (block.type) {
    case kBlockMain:
      ParseMainHeader(buffer, block, targets.main);
      break;
    case kBlockEnd:
      ParseEndHeader(buffer, block, targets.end);
      break;
    case kBlockFile:
      ParseFileHeader(buffer, block, targets.file);
      break;
    case kBlockSub:
      ParseFileHeader(buffer, block, targets.sub);
      break;
    default:
      // For other types with 0x8000, the 4 bytes after the common part give the data size that
      // ReadBlockHeader adds to the next position.
      if (block.flags & kBlockHasData) *dataSize = buffer.GetU32();
      break;
  }
  return HeaderStatus::kParsed;
}
