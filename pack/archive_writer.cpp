// The archive writer: block headers assembled field by field, CRCs and sizes filled in last.
#include "pack/archive_writer.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "crypt/crc32.h"
#include "platform/random.h"
#include "platform/utf8.h"

namespace {
// PutU16 and PutU32 build on PutU8 low half first, so values are stored little-endian: PutU32(b,
// 0x11223344) appends 44 33 22 11.
void PutU8(ByteVector& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void PutU16(ByteVector& b, uint32_t v) {
  PutU8(b, v);
  PutU8(b, v >> 8);
}
void PutU32(ByteVector& b, uint32_t v) {
  PutU16(b, v);
  PutU16(b, v >> 16);
}
void PutBytes(ByteVector& b, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  b.insert(b.end(), p, p + size);
}

// Starts from all ones and inverts the result, giving the usual CRC-32; headers keep only its low
// 16 bits.
uint32_t Crc32Of(const void* data, size_t size) {
  return ~Crc32Update(0xFFFFFFFFu, static_cast<const uint8_t*>(data), size);
}

// The common fields with a zero CRC and size; Finish fills them in.
ByteVector StartHeader(uint8_t type, uint16_t flags) {
  // Common layout: CRC at offsets 0-1, type at 2, flags at 3-4, size at 5-6, so type-specific
  // fields start at offset 7.
  ByteVector b;
  PutU16(b, 0);
  PutU8(b, type);
  PutU16(b, flags);
  PutU16(b, 0);
  return b;
}

void Finish(ByteVector& b, const BlockOverrides& overrides) {
  // The size counts the whole header, CRC field included, and is written before the CRC is
  // computed so the CRC covers the stored size, overridden or not; a header over 65535 bytes
  // wraps.
  uint16_t size = overrides.size ? *overrides.size : static_cast<uint16_t>(b.size());
  b[5] = static_cast<uint8_t>(size);
  b[6] = static_cast<uint8_t>(size >> 8);
  // Covers everything after the CRC field itself; an overriding CRC replaces the computed one only
  // after the size is in place.
  uint16_t crc = static_cast<uint16_t>(Crc32Of(b.data() + 2, b.size() - 2));
  if (overrides.crc) crc = *overrides.crc;
  b[0] = static_cast<uint8_t>(crc);
  b[1] = static_cast<uint8_t>(crc >> 8);
}
}  // namespace

void FreshSalt(uint8_t salt[kSaltSize]) {
  // On failure a static counter steps once per byte and each byte takes the counter's top 8 bits,
  // so later calls in the process give different salts.
  if (!SystemRandom(salt, kSaltSize)) {
    // Without the system generator a salt still has to differ per use; it is not secret.
    static uint32_t counter = 0x9E3779B9u;
    for (size_t i = 0; i < kSaltSize; ++i)
      salt[i] = static_cast<uint8_t>((counter += 0x6D2B79F5u) >> 24);
  }
}

std::string WideToUtf8(const std::u16string& wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600; unpaired units go to EncodeUtf8 as they stand.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    char bytes[4];
    out.append(bytes, EncodeUtf8(c, bytes));
  }
  return out;
}

ByteVector EncodeWideName(const std::string& name8, const std::u16string& wide) {
  // The first byte is the high byte of the first unit that has one, or 0; op 1 below reuses it.
  unsigned highByte = 0;
  for (char16_t u : wide)
    if (u >> 8) {
      highByte = u >> 8;
      break;
    }
  ByteVector out;
  PutU8(out, highByte);
  size_t flagsAt = 0;
  int flagBits = 0;
  // Each op takes 2 bits, four per flag byte from the top pair down; a fresh flag byte is inserted
  // in the output whenever the previous one is full, so it precedes the operands of its ops.
  auto addOp = [&](unsigned op) {
    if (flagBits == 0) {
      flagsAt = out.size();
      out.push_back(0);
      flagBits = 8;
    }
    flagBits -= 2;
    // Ops 0, 1, 2 in a row give the flag byte 0<<6 | 1<<4 | 2<<2 = 0x18.
    out[flagsAt] = static_cast<uint8_t>(out[flagsAt] | op << flagBits);
  };
  for (size_t d = 0; d < wide.size();) {
    // A run of units equal to the 8-bit name is copied from it.
    size_t run = 0;
    // The cap of 129 keeps the stored run - 2 within 1..127; runs under 3 are cheaper as single
    // units.
    while (d + run < wide.size() && d + run < name8.size() && run < 129 &&
           wide[d + run] == static_cast<uint8_t>(name8[d + run]))
      ++run;
    if (run >= 3) {
      addOp(3);
      PutU8(out, static_cast<uint32_t>(run - 2));
      d += run;
      continue;
    }
    char16_t u = wide[d++];
    if (u < 0x100) {
      addOp(0);
      PutU8(out, u);
    } else if ((u >> 8) == highByte) {
      addOp(1);
      PutU8(out, u & 0xFF);
    } else {
      addOp(2);
      PutU16(out, u);
    }
  }
  return out;
}

ArchiveWriter::ArchiveWriter() {
  // The signature comes before any header; TakeData later leaves the buffer without it.
  bytes_.resize(kSignatureSize);
  CopyArchiveSignature(bytes_.data());
}

ByteVector ArchiveWriter::MainHeaderBytes(const MainSpec& layout) {
  ByteVector b = StartHeader(kBlockMain, layout.flags);
  // The crypt version byte follows only when its flag is set; AddMainHeader appends this header
  // unsealed.
  PutU16(b, layout.avPosHigh);
  PutU32(b, layout.avPos);
  if (layout.flags & kMainCryptVersion) PutU8(b, layout.cryptVersion);
  Finish(b, layout.overrides);
  return b;
}

void ArchiveWriter::AddMainHeader(const MainSpec& layout) {
  ByteVector header = MainHeaderBytes(layout);
  PutBytes(bytes_, header.data(), header.size());
}

ByteVector ArchiveWriter::EntryHeader(const EntrySpec& layout, uint64_t dataSize, uint32_t dataCrc) {
  // 64-bit fields are used on request or when either size needs more than 32 bits: a packed size
  // 0x100000005 stores low half 5 here and high half 1 after the attributes.
  uint64_t packed = layout.packedSize ? *layout.packedSize : dataSize;
  bool large = layout.largeSizes || (packed >> 32) != 0 || (layout.unpackedSize >> 32) != 0;
  ByteVector nameField;
  // Three name forms: raw bytes as given, UTF-8 alone, or the 8-bit name, a zero byte and the
  // compact encoding.
  if (layout.rawNameField) {
    nameField = *layout.rawNameField;
  } else if (layout.wideForm == WideNameForm::kUtf8) {
    std::string utf8 = WideToUtf8(layout.wideName);
    nameField.assign(utf8.begin(), utf8.end());
  } else {
    nameField.assign(layout.name.begin(), layout.name.end());
    if (layout.wideForm == WideNameForm::kCompact) {
      nameField.push_back(0);
      ByteVector encoded = EncodeWideName(layout.name, layout.wideName);
      nameField.insert(nameField.end(), encoded.begin(), encoded.end());
    }
  }
  bool anyTime = false;
  for (const ExtendedTime& t : layout.times) anyTime |= t.present;

  // The data flag is always set, so every entry stores a packed size, even zero.
  uint16_t flags = static_cast<uint16_t>(layout.flags | kBlockHasData);
  if (large) flags |= kFileLargeSizes;
  if (layout.wideForm != WideNameForm::kNone) flags |= kFileWideName;
  if (layout.salt) flags |= kFileSalt;
  if (anyTime) flags |= kFileExtTime;

  ByteVector b = StartHeader(layout.type, flags);
  PutU32(b, static_cast<uint32_t>(packed));
  PutU32(b, static_cast<uint32_t>(layout.unpackedSize));
  PutU8(b, layout.hostSystem);
  PutU32(b, layout.dataCrc ? *layout.dataCrc : dataCrc);
  PutU32(b, layout.dosTime);
  PutU8(b, layout.versionNeeded);
  PutU8(b, layout.method);
  // A name field over 65535 bytes wraps in this 16-bit length.
  PutU16(b, static_cast<uint32_t>(nameField.size()));
  PutU32(b, layout.attributes);
  if (large) {
    PutU32(b, static_cast<uint32_t>(packed >> 32));
    PutU32(b, static_cast<uint32_t>(layout.unpackedSize >> 32));
  }
  PutBytes(b, nameField.data(), nameField.size());
  // extraData is written only for sub-blocks and ignored for file entries.
  if (layout.type == kBlockSub) PutBytes(b, layout.extraData.data(), layout.extraData.size());
  if (layout.salt) {
    ByteVector salt = *layout.salt;
    // A shorter salt is padded with zeros, a longer one cut to kSaltSize.
    salt.resize(kSaltSize);
    PutBytes(b, salt.data(), kSaltSize);
  }
  if (anyTime) {
    uint32_t word = 0;
    // One nibble per time, modified in the top one: 8 present, 4 add-second, low 2 bits precision.
    // A present modified time of precision 3 gives 0xB000.
    for (int i = 0; i < 4; ++i) {
      const ExtendedTime& t = layout.times[i];
      if (!t.present) continue;
      uint32_t m = 8 | (t.addSecond ? 4 : 0) | (t.precision & 3);
      word |= m << ((3 - i) * 4);
    }
    PutU16(b, word);
    for (int i = 0; i < 4; ++i) {
      const ExtendedTime& t = layout.times[i];
      if (!t.present) continue;
      if (i != 0) PutU32(b, t.dosTime);
      int count = t.precision & 3;
      // Stores the count most significant of the three remainder bytes, lowest first: count 2
      // writes remainder >> 8, then remainder >> 16.
      for (int j = 0; j < count; ++j) PutU8(b, t.remainder >> ((j + 3 - count) * 8));
    }
  }
  Finish(b, layout.overrides);
  return b;
}

ByteVector ArchiveWriter::SealHeader(ByteVector header) {
  if (encryptor_ == nullptr) return header;
  // The fresh salt overwrites headerSalt_, so it stays in use if fresh salts are later turned off.
  if (freshHeaderSalts_) FreshSalt(headerSalt_);
  // A 30-byte header is zero-padded to 32 and encrypted; the salt in front makes it kSaltSize + 32
  // bytes, as SealedSize reports.
  header.resize(SealedSize(header.size()) - kSaltSize, 0);
  encryptor_->Encrypt(headerSalt_, header.data(), header.size());
  header.insert(header.begin(), headerSalt_, headerSalt_ + kSaltSize);
  return header;
}

size_t ArchiveWriter::SealedSize(size_t headerSize) const {
  if (encryptor_ == nullptr) return headerSize;
  size_t padded = (headerSize + 15) & ~static_cast<size_t>(15);
  // An empty header still takes one 16-byte block.
  return kSaltSize + (padded == 0 ? 16 : padded);
}

void ArchiveWriter::AddBlock(ByteVector header, const void* data, size_t size) {
  ByteVector sealed = SealHeader(std::move(header));
  PutBytes(bytes_, sealed.data(), sealed.size());
  // Only the header is sealed; data is appended exactly as given.
  if (size) PutBytes(bytes_, data, size);
}

ByteVector ArchiveWriter::TakeData() {
  ByteVector taken;
  taken.swap(bytes_);
  return taken;
}

void ArchiveWriter::SetHeaderSalt(const uint8_t salt[kSaltSize]) {
  std::memcpy(headerSalt_, salt, kSaltSize);
}

void ArchiveWriter::AddEntry(const EntrySpec& layout, const void* data, size_t size) {
  // Empty data gets CRC 0 without reading data, which may then be null.
  uint32_t crc = size ? Crc32Of(data, size) : 0;
  AddBlock(EntryHeader(layout, size, crc), data, size);
}

void ArchiveWriter::AddStoredFile(const std::string& name, const std::string& data) {
  EntrySpec layout;
  layout.name = name;
  layout.unpackedSize = data.size();
  AddEntry(layout, data.data(), data.size());
}

// A directory has no data, the directory attribute 0x10 and version 20.
void ArchiveWriter::AddDirectory(const std::string& name) {
  EntrySpec layout;
  layout.name = name;
  layout.flags = kFileDirectory;
  layout.attributes = 0x10;
  layout.versionNeeded = 20;
  AddEntry(layout);
}

void ArchiveWriter::AddComment(const std::string& text) {
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "CMT";
  layout.attributes = 0;
  layout.unpackedSize = text.size();
  AddEntry(layout, text.data(), text.size());
}

void ArchiveWriter::AddWideComment(const std::u16string& text) {
  ByteVector raw;
  // The text is stored as UTF-16 little-endian, so the unpacked size is twice the unit count.
  for (char16_t u : text) PutU16(raw, u);
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "CMT";
  layout.attributes = kSubBlockWideText;
  layout.unpackedSize = raw.size();
  AddEntry(layout, raw.data(), raw.size());
}

void ArchiveWriter::AddAcl(const ByteVector& descriptor) {
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "ACL";
  layout.attributes = 0;
  layout.unpackedSize = descriptor.size();
  AddEntry(layout, descriptor.data(), descriptor.size());
}

void ArchiveWriter::AddStream(const std::u16string& streamName, const ByteVector& data) {
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "STM";
  layout.attributes = 0;
  // The stream name goes after the name field as UTF-16 little-endian.
  for (char16_t u : streamName) PutU16(layout.extraData, u);
  layout.unpackedSize = data.size();
  AddEntry(layout, data.data(), data.size());
}

void ArchiveWriter::AddRecoveryRecord(uint32_t sectors, const ByteVector& data) {
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "RR";
  layout.attributes = 0;
  // Extra data is 8 zero bytes, then the sector count, 12 bytes in all.
  layout.extraData.assign(8, 0);
  PutU32(layout.extraData, sectors);
  layout.unpackedSize = data.size();
  AddEntry(layout, data.data(), data.size());
}

void ArchiveWriter::AddAuthenticity() {
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "AV";
  layout.attributes = 0;
  AddEntry(layout);
}

void ArchiveWriter::AddUnknownBlock(uint8_t type, uint16_t flags, const ByteVector& headerTail,
                                    const ByteVector& data) {
  // A caller may set the data flag with no data; the size field at offset 7 then holds 0.
  if (!data.empty()) flags |= kBlockHasData;
  ByteVector b = StartHeader(type, flags);
  if (flags & kBlockHasData) PutU32(b, static_cast<uint32_t>(data.size()));
  PutBytes(b, headerTail.data(), headerTail.size());
  Finish(b, BlockOverrides());
  AddBlock(b, data.data(), data.size());
}

void ArchiveWriter::AddEnd(const EndSpec& layout) {
  ByteVector b = StartHeader(kBlockEnd, layout.flags);
  // Data CRC comes before volume number, each only with its flag.
  if (layout.flags & kEndDataCrc) PutU32(b, layout.archiveDataCrc);
  if (layout.flags & kEndVolumeNumber) PutU16(b, layout.volumeNumber);
  Finish(b, layout.overrides);
  AddBlock(b, nullptr, 0);
}

// Bytes go in as given: no CRC, size or sealing.
void ArchiveWriter::AddRaw(const ByteVector& bytes) { PutBytes(bytes_, bytes.data(), bytes.size()); }

bool ArchiveWriter::WriteFile(const char* path) const { return WriteWholeFile(path, bytes_); }

ByteVector JoinToStub(const ByteVector& stub, const ByteVector& archive) {
  ByteVector out(stub);
  out.insert(out.end(), archive.begin(), archive.end());
  return out;
}

bool ReadWholeFile(const char* path, ByteVector& out) {
  // The output vector is cleared only after the open succeeds; a read error still leaves what was
  // read and returns false.
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  out.clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const char* path, const ByteVector& bytes) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close result is checked as well, since buffered write errors can surface there.
  return std::fclose(f) == 0 && ok;
}
