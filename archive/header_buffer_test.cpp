// Header parsing from memory: the byte layouts, names, extended times and hostile headers.
#include "archive/header_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "tests/support/toy_cipher.h"

namespace {

// Collects everything one parse produces: the five header structures ReadBlockHeaderBytes may
// fill, the data size it reports, and buffer state read after the call.
struct Parsed {
  BlockHeader block;
  MainHeader main;
  FileHeader file;
  FileHeader sub;
  EndArchiveHeader end;
  uint32_t dataSize = 0;
  HeaderStatus status = HeaderStatus::kNoBlock;
  size_t available = 0;
  size_t padding = 0;
  // CRC the buffer computes over the header bytes with HeaderCrc(false); the tests compare each
  // stored crc field against it to confirm the writer's checksum.
  uint16_t crcAll = 0;
  uint16_t crcParsed = 0;
};

// Wraps the bytes in a HeaderBuffer, installs the optional cipher (null for plain headers), runs
// one ReadBlockHeaderBytes, and then takes Available, Padding and both CRCs, so they describe the
// buffer once the header has been consumed.
std::unique_ptr<Parsed> Parse(const ByteVector& bytes, HeaderCipher* cipher = nullptr) {
  auto p = std::make_unique<Parsed>();
  HeaderBuffer buffer(bytes.data(), bytes.size());
  buffer.SetDecryptor(cipher);
  p->status = ReadBlockHeaderBytes(buffer, HeaderTargets{p->block, p->main, p->file, p->sub, p->end},
                                   &p->dataSize);
  p->available = buffer.Available();
  p->padding = buffer.Padding();
  p->crcAll = buffer.HeaderCrc(false);
  p->crcParsed = buffer.HeaderCrc(true);
  return p;
}

std::u16string Wide(const WChar* s) { return std::u16string(s); }

// The returned bytes start at the header's own CRC field, so the offsets in the tests index
// straight into the header.
ByteVector FileHeaderBytes(const EntrySpec& layout) { return ArchiveWriter::EntryHeader(layout, 0, 0); }

TEST(HeaderLayout, MainHeaderIsThirteenBytesWithMatchingCrc) {
  ByteVector b = ArchiveWriter::MainHeaderBytes(MainSpec());
  ASSERT_EQ(b.size(), 13u);
  // Layout: CRC at 0-1, type at 2, flags at 3-4, size at 5-6.
  EXPECT_EQ(b[2], 0x73);
  EXPECT_EQ(b[3] | b[4] << 8, 0);
  EXPECT_EQ(b[5] | b[6] << 8, 13);
  // The stored CRC is the low 16 bits of the CRC-32 over everything after the CRC field: bytes 2
  // to 12, which is 11 bytes.
  uint16_t expected = static_cast<uint16_t>(~Crc32Update(0xFFFFFFFFu, b.data() + 2, 11));
  EXPECT_EQ(b[0] | b[1] << 8, expected);
  auto p = Parse(b);
  ASSERT_EQ(p->status, HeaderStatus::kParsed);
  EXPECT_EQ(p->main.crc, p->crcAll);
  EXPECT_EQ(p->main.size, 13);
}

TEST(HeaderLayout, MainHeaderCryptVersionByte) {
  MainSpec layout;
  layout.flags = kMainCryptVersion | kMainSolid | kMainNewNumbering;
  layout.cryptVersion = 36;
  ByteVector b = ArchiveWriter::MainHeaderBytes(layout);
  // The crypt-version flag adds one byte to the 13-byte header, making 14.
  ASSERT_EQ(b.size(), 14u);
  auto p = Parse(b);
  EXPECT_EQ(p->main.cryptVersion, 36);
  EXPECT_EQ(p->main.flags, layout.flags);
  EXPECT_EQ(p->main.crc, p->crcAll);
}

TEST(HeaderLayout, FileHeaderExampleWithCompactName) {
  const uint8_t field[] = {'r', 'e', 'a', 'd', 'm', 'e', '.', 't', 'x', 't', 0, 0x01, 0xC0, 0x08};
  EntrySpec layout;
  layout.flags = 0x0060;
  layout.wideForm = WideNameForm::kCompact;
  layout.rawNameField = ByteVector(field, field + sizeof field);
  ByteVector b = FileHeaderBytes(layout);
  // 46 is 32 fixed bytes plus the 14-byte name field: ten name characters, a zero separator and
  // three bytes of compact encoding.
  ASSERT_EQ(b.size(), 46u);
  // The writer adds 0x8000 and 0x0200 to the requested 0x0060, and the parser keeps them.
  EXPECT_EQ(b[3] | b[4] << 8, 0x8260);
  EXPECT_EQ(b[5] | b[6] << 8, 46);
  EXPECT_EQ(b[26] | b[27] << 8, 14);
  auto p = Parse(b);
  ASSERT_EQ(p->status, HeaderStatus::kParsed);
  // The parser splits the field at the zero byte. It takes the 8-bit name before it and decodes
  // the wide name from the bytes after it.
  EXPECT_STREQ(p->file.name, "readme.txt");
  EXPECT_EQ(Wide(p->file.wideName), u"readme.txt");
  EXPECT_EQ(p->file.flags, 0x8260);
  EXPECT_EQ(p->file.crc, p->crcAll);
}

struct DecodeCase {
  const char* label;
  std::string name8;
  ByteVector encoded;
  // Output capacity in units, terminator included. A capacity of 4 leaves room for three
  // characters.
  size_t capacity;
  std::u16string expected;
  size_t count;  // units decoded (a run beyond the 8-bit name decodes zero units)
};

class DecodeWideNameTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeWideNameTest, Decodes) {
  const DecodeCase& c = GetParam();
  WChar out[kNameUnits];
  size_t n = DecodeWideName(c.name8.data(), c.name8.size(), c.encoded.data(), c.encoded.size(),
                            out, c.capacity);
  EXPECT_EQ(std::u16string(out), c.expected);
  EXPECT_EQ(n, c.count);
}

// Worked cases, from the expected values. "run_with_correction" gives each unit the high byte 0x04
// and, as its low byte, the 8-bit character plus 0x20, so 'A' (0x41) becomes 0x0461. In
// "low_byte_high_byte_and_full_unit", 0x1F joins the leading 0x04 as U+041F, and the pair 0x42,
// 0x30 gives U+3042, low byte first. "only_the_high_byte" and "empty_encoding" decode nothing. The
// truncated cases must produce their results without reading past the encoded bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeWideNameTest,
    testing::Values(
        DecodeCase{"copy_run", "readme.txt", {0x01, 0xC0, 0x08}, 1024, u"readme.txt", 10},
        DecodeCase{"low_byte_high_byte_and_full_unit", "a", {0x04, 0x1B, 'a', 0x1F, 0x42, 0x30},
                   1024, u"a\u041F\u3042", 3},
        DecodeCase{"run_with_correction", "ABC", {0x04, 0xC0, 0x81, 0x20}, 1024,
                   u"\u0461\u0462\u0463", 3},
        DecodeCase{"capacity_cuts_and_terminates", "readme.txt", {0x01, 0xC0, 0x08}, 4, u"rea", 3},
        DecodeCase{"only_the_high_byte", "abc", {0x07}, 1024, u"", 0},
        DecodeCase{"empty_encoding", "abc", {}, 1024, u"", 0},
        // A full unit whose second byte is missing, and a run beyond the 8-bit name, stay
        // within their inputs.
        DecodeCase{"truncated_full_unit", "x", {0x00, 0x80, 0x41}, 1024, u"A", 1},
        DecodeCase{"run_beyond_name8", "ab", {0x00, 0xC0, 0x02}, 1024, u"ab", 4}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.label); });

struct NameCase {
  const char* label;
  std::string name8;
  std::u16string wide;
};

class CompactNameRoundTrip : public testing::TestWithParam<NameCase> {};

// Encodes with the writer's EncodeWideName and decodes with full capacity; the round trip must
// give back the wide name exactly.
TEST_P(CompactNameRoundTrip, WriterEncodingDecodesToTheSameName) {
  const NameCase& c = GetParam();
  ByteVector encoded = EncodeWideName(c.name8, c.wide);
  WChar out[kNameUnits];
  DecodeWideName(c.name8.data(), c.name8.size(), encoded.data(), encoded.size(), out, kNameUnits);
  EXPECT_EQ(std::u16string(out), c.wide);
}

// The 8-bit names hold '?' where the wide name has a non-ASCII character. Those units therefore
// have to come from the encoding and not be copied from name8.
INSTANTIATE_TEST_SUITE_P(
    Names, CompactNameRoundTrip,
    testing::Values(NameCase{"ascii", "docs\\readme.txt", u"docs\\readme.txt"},
                    NameCase{"cyrillic", "??????.txt", u"\u041f\u0440\u0438\u0432\u0435\u0442.txt"},
                    NameCase{"mixed_high_bytes", "a?b?c", u"a\u4e2db\u0416c"},
                    NameCase{"long_run", std::string(300, 'x'), std::u16string(300, u'x')},
                    NameCase{"latin1", "caf?", u"caf\u00e9"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// With the UTF-8 form, the name field has no zero separator. The parser turns '/' into '\' and
// rebuilds the 8-bit name from the 16-bit one.
TEST(HeaderNames, Utf8NameFieldWithoutZeroByte) {
  EntrySpec layout;
  layout.wideForm = WideNameForm::kUtf8;
  layout.wideName = u"dir/\u00e9t\u00e9.txt";
  auto p = Parse(FileHeaderBytes(layout));
  EXPECT_EQ(Wide(p->file.wideName), u"dir\\\u00e9t\u00e9.txt");
  EXPECT_TRUE(p->file.flags & kFileWideName);
  // The OEM name is rebuilt from the 16-bit name.
  EXPECT_EQ(std::string(p->file.name).substr(0, 4), "dir\\");
  // Only the ASCII prefix is pinned; the rest of the 8-bit name only has to be non-empty.
  EXPECT_GT(std::string(p->file.name).size(), 4u);
}

// U+1F600 lies outside the basic plane, so it has to decode to a surrogate pair in the 16-bit
// name.
TEST(HeaderNames, Utf8NameOutsideTheBasicPlane) {
  EntrySpec layout;
  layout.wideForm = WideNameForm::kUtf8;
  layout.wideName = u"smile \U0001F600.txt";
  auto p = Parse(FileHeaderBytes(layout));
  EXPECT_EQ(Wide(p->file.wideName), u"smile \U0001F600.txt");
}

TEST(HeaderNames, EmptyCompactNameClearsTheFlag) {
  EntrySpec layout;
  layout.wideForm = WideNameForm::kCompact;
  // After the zero separator the encoding is a single 0x00 byte. As in "only_the_high_byte", it
  // decodes no units, so the wide name is empty and the parser drops kFileWideName.
  layout.rawNameField = ByteVector{'a', 'b', 0, 0x00};
  auto p = Parse(FileHeaderBytes(layout));
  EXPECT_STREQ(p->file.name, "ab");
  EXPECT_EQ(p->file.wideName[0], 0);
  EXPECT_FALSE(p->file.flags & kFileWideName);
}

TEST(HeaderNames, SlashesBecomeBackslashes) {
  EntrySpec layout;
  layout.name = "a/b\\c/d";
  layout.wideForm = WideNameForm::kCompact;
  layout.wideName = u"a/b\\c/d";
  auto p = Parse(FileHeaderBytes(layout));
  EXPECT_STREQ(p->file.name, "a\\b\\c\\d");
  EXPECT_EQ(Wide(p->file.wideName), u"a\\b\\c\\d");
}

TEST(HeaderSizes, UnknownUnpackedSize) {
  EntrySpec layout;
  layout.name = "stream";
  // An unpacked size of 0xFFFFFFFF is read as unknown. The parser stores low 0 and high
  // 0x7FFFFFFF, which makes the total 0x7FFFFFFF00000000.
  layout.unpackedSize = 0xFFFFFFFFu;
  auto p = Parse(FileHeaderBytes(layout));
  EXPECT_EQ(p->file.unpackedSize, 0u);
  EXPECT_EQ(p->file.unpackedSizeHigh, 0x7FFFFFFFu);
  EXPECT_EQ(p->file.unpackedTotal, 0x7FFFFFFF00000000ull);
}

TEST(HeaderSizes, SixtyFourBitSizes) {
  EntrySpec layout;
  layout.name = "big";
  // Sizes above 32 bits make the writer set kFileLargeSizes. For example, 0x123456789 splits into
  // a high half of 0x1 and a low half of 0x23456789, and the name written after them must still
  // read as "big".
  layout.unpackedSize = 0x123456789ull;
  layout.packedSize = 0xABCDEF0123ull;
  auto p = Parse(FileHeaderBytes(layout));
  EXPECT_TRUE(p->file.flags & kFileLargeSizes);
  EXPECT_EQ(p->file.unpackedTotal, 0x123456789ull);
  EXPECT_EQ(p->file.packedTotal, 0xABCDEF0123ull);
  EXPECT_STREQ(p->file.name, "big");
  EXPECT_EQ(p->file.crc, p->crcAll);
}

TEST(HeaderTimes, ExtendedTimeExample) {
  EntrySpec layout;
  layout.name = "t";
  layout.times[0].present = true;
  layout.times[0].addSecond = true;
  layout.times[0].precision = 1;
  layout.times[0].remainder = 0x800000;
  ByteVector b = FileHeaderBytes(layout);
  ASSERT_GE(b.size(), 3u);
  // The trailing field holds the flags as 16 bits, little-endian (0xD000). Nibble 0xD is present
  // plus add-second (0xC, see the case below) plus precision 1. The single remainder byte 0x80 is
  // the top byte of 0x800000.
  EXPECT_EQ(ByteVector(b.end() - 3, b.end()), (ByteVector{0x00, 0xD0, 0x80}));
  auto p = Parse(b);
  EXPECT_EQ(p->file.modified.year, 2025u);
  EXPECT_EQ(p->file.modified.hour, 12u);
  // The add-second bit adds one second to the DOS time, whose seconds have two-second resolution.
  EXPECT_EQ(p->file.modified.second, 1u);
  EXPECT_EQ(p->file.modified.remainder, 0x800000u);
  EXPECT_FALSE(p->file.created.IsPresent());
  EXPECT_FALSE(p->file.accessed.IsPresent());
  EXPECT_FALSE(p->file.archived.IsPresent());
  EXPECT_EQ(p->file.crc, p->crcAll);

  // With precision 0 no remainder byte is written, so the field shrinks to the two flag bytes and
  // the remainder parses as 0.
  layout.times[0].precision = 0;
  b = FileHeaderBytes(layout);
  EXPECT_EQ(ByteVector(b.end() - 2, b.end()), (ByteVector{0x00, 0xC0}));
  p = Parse(b);
  EXPECT_EQ(p->file.modified.second, 1u);
  EXPECT_EQ(p->file.modified.remainder, 0u);
}

TEST(HeaderTimes, AllFourTimesWithSubSecondPrecision) {
  EntrySpec layout;
  layout.name = "t";
  layout.salt = ByteVector{1, 2, 3, 4, 5, 6, 7, 8};
  // DOS time worked for created: the low half 0x6001 has seconds field 1, which is 2 seconds, and
  // hour 0x6001 >> 11 = 12. For archived, 0x8003 >> 11 gives hour 16.
  const uint32_t dos[4] = {0, 0x5A8C6001, 0x5A8D7002, 0x5A8E8003};
  const uint32_t remainders[4] = {0x123456, 0x00ABCD, 0x7F0000, 0x000001};
  for (int i = 0; i < 4; ++i) {
    layout.times[i].present = true;
    layout.times[i].dosTime = dos[i];
    // Precision 3 means three remainder bytes per time, so all four remainders come back whole.
    layout.times[i].precision = 3;
    layout.times[i].remainder = remainders[i];
  }
  auto p = Parse(FileHeaderBytes(layout));
  const TimeValue* times[4] = {&p->file.modified, &p->file.created, &p->file.accessed,
                               &p->file.archived};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(times[i]->IsPresent()) << i;
    EXPECT_EQ(times[i]->remainder, remainders[i]) << i;
  }
  EXPECT_EQ(p->file.created.second, 2u);
  EXPECT_EQ(p->file.archived.hour, 16u);
  EXPECT_EQ(ByteVector(p->file.salt, p->file.salt + 8), *layout.salt);
  EXPECT_EQ(p->file.crc, p->crcAll);
}

TEST(HeaderFix, HostSystemAndOldDirectoryRules) {
  struct Case {
    uint8_t host;
    uint8_t version;
    uint32_t attributes;
    uint16_t flags;
    uint32_t expectedAttributes;
    bool expectedDirectory;
  };
  // Host 3 keeps its stored attributes. Host 7 gets 0x20 for a file, or 0x10 when kFileDirectory
  // is set. Below version 20, the 0x10 attribute alone makes a directory; at version 20 it does
  // not.
  const Case cases[] = {
      {3, 29, 0x81A4, 0, 0x81A4, false},               // kept until extraction
      {7, 29, 0x81A4, 0, 0x20, false},                 // foreign host: a file
      {7, 29, 0x41ED, kFileDirectory, 0x10, true},     // foreign host: a folder
      {0, 15, 0x10, 0, 0x10, true},                    // old version: the attribute decides
      {0, 20, 0x10, 0, 0x10, false},
  };
  for (const Case& c : cases) {
    EntrySpec layout;
    layout.name = "x";
    layout.hostSystem = c.host;
    layout.versionNeeded = c.version;
    layout.attributes = c.attributes;
    layout.flags = c.flags;
    auto p = Parse(FileHeaderBytes(layout));
    EXPECT_EQ(p->file.attributes, c.expectedAttributes) << int(c.host) << "/" << int(c.version);
    EXPECT_EQ(p->file.IsDirectory(), c.expectedDirectory) << int(c.host) << "/" << int(c.version);
  }
}

TEST(SubBlocks, ExtraDataFollowsTheName) {
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "STM";
  // For a sub-block, the bytes after the name become extraData and no wide name is decoded.
  layout.extraData = ByteVector{':', 0, 'z', 0};
  auto p = Parse(FileHeaderBytes(layout));
  EXPECT_STREQ(p->sub.name, "STM");
  ASSERT_EQ(p->sub.extraData.Count(), 4u);
  EXPECT_EQ(p->sub.extraData[2], 'z');
  EXPECT_EQ(p->sub.wideName[0], 0);

  layout.name = "CMT";
  layout.extraData.clear();
  ByteVector b = FileHeaderBytes(layout);
  // 32 fixed bytes plus the three name bytes of "CMT"; with no extra data, nothing follows the
  // name.
  EXPECT_EQ(b.size(), 32u + 3u);
  p = Parse(b);
  EXPECT_EQ(p->sub.extraData.Count(), 0u);
}

TEST(UnknownBlocks, DataSizeIsReadWithFlag8000) {
  ArchiveWriter writer;
  writer.AddUnknownBlock(0x79, 0, ByteVector{9, 9}, ByteVector(300, 1));
  // Drops the first 7 bytes the writer emits before the block, so Parse starts at the block's own
  // header.
  ByteVector b(writer.Data().begin() + 7, writer.Data().end());
  auto p = Parse(b);
  EXPECT_EQ(p->block.type, 0x79u);
  // The data size comes from the header and equals the 300 data bytes; the two header extra bytes
  // are not counted.
  EXPECT_EQ(p->dataSize, 300u);
  EXPECT_EQ(p->block.crc, p->crcAll);
}

TEST(EndBlock, OptionalFields) {
  ArchiveWriter writer;
  EndSpec layout;
  layout.flags = kEndNextVolume | kEndDataCrc | kEndVolumeNumber;
  layout.archiveDataCrc = 0xDEADBEEF;
  layout.volumeNumber = 7;
  writer.AddEnd(layout);
  ByteVector b(writer.Data().begin() + 7, writer.Data().end());
  // 7 common bytes, plus the 4-byte data CRC and a 2-byte volume number, make 13. kEndNextVolume
  // adds no bytes.
  EXPECT_EQ(b.size(), 13u);
  auto p = Parse(b);
  EXPECT_EQ(p->end.archiveDataCrc, 0xDEADBEEFu);
  EXPECT_EQ(p->end.volumeNumber, 7);
  EXPECT_EQ(p->end.crc, p->crcAll);
}

// Hostile headers: every read stays inside the bytes obtained.
TEST(HostileHeaders, ParseWithoutLeavingTheBytes) {
  struct Case {
    const char* label;
    ByteVector bytes;
    HeaderStatus status;
  };
  EntrySpec named;
  named.name = "name";
  ByteVector full = FileHeaderBytes(named);
  ByteVector sizeSeven = full;
  // A declared size of 7 is below the 32 fixed bytes. The parse still succeeds but leaves the file
  // fields zero, as checked below.
  sizeSeven[5] = 7;
  sizeSeven[6] = 0;
  ByteVector longName = full;
  longName[26] = 0xFF;  // name length 0xFFFF
  longName[27] = 0xFF;
  // Only 20 bytes exist while the size field still claims the full header.
  ByteVector truncated(full.begin(), full.begin() + 20);
  ByteVector tiny = full;
  // A size of 3 is below the 7 common bytes, so the status is kBadSize.
  tiny[5] = 3;
  tiny[6] = 0;
  EntrySpec sub;
  sub.type = kBlockSub;
  sub.name = "CMT";
  ByteVector subShort = FileHeaderBytes(sub);
  subShort[26] = 0x00;
  subShort[27] = 0x40;  // name length far beyond the header size
  EntrySpec times;
  times.name = "t";
  times.times[1].present = true;
  times.times[1].precision = 3;
  ByteVector cutTimes = FileHeaderBytes(times);
  // Cuts the last 5 bytes, which are the 2 extended-time flag bytes and the 3 remainder bytes of
  // the created time, while the size field still counts them.
  cutTimes.resize(cutTimes.size() - 5);
  const Case cases[] = {
      {"size_below_fixed_fields", sizeSeven, HeaderStatus::kParsed},
      {"name_length_beyond_header", longName, HeaderStatus::kParsed},
      {"truncated_header", truncated, HeaderStatus::kParsed},
      {"size_below_seven", tiny, HeaderStatus::kBadSize},
      {"nothing", ByteVector{}, HeaderStatus::kNoBlock},
      {"three_bytes", ByteVector{1, 2, 0x74}, HeaderStatus::kBadSize},
      {"sub_block_name_beyond_header", subShort, HeaderStatus::kParsed},
      {"extended_times_cut", cutTimes, HeaderStatus::kParsed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto p = Parse(c.bytes);
    EXPECT_EQ(p->status, c.status);
    // Whatever the input, the buffer never reports more bytes than it was given.
    EXPECT_LE(p->available, c.bytes.size());
    if (c.status == HeaderStatus::kParsed) {
      // Every damaged header that still parses shows either a CRC mismatch or a declared size that
      // differs from the byte count, so a caller checking both notices.
      EXPECT_TRUE(p->block.crc != p->crcAll || p->block.size != c.bytes.size());
    }
  }
  auto p = Parse(sizeSeven);
  EXPECT_EQ(p->file.packedTotal, 0u);
  EXPECT_EQ(p->file.name[0], 0);
  p = Parse(truncated);
  EXPECT_EQ(p->available, 20u);
}

TEST(EncryptedHeaders, HeadersOccupyWholeCipherBlocks) {
  struct Case {
    size_t headerSize;
    size_t padding;
  };
  ToyHeaderEncryptor encryptor("secret");
  for (const Case& c : {Case{13, 3}, Case{45, 3}, Case{48, 0}, Case{7, 9}}) {
    // A block of unknown type with its header padded to the wanted size.
    ArchiveWriter writer;
    writer.SetHeaderEncryptor(&encryptor);
    // 7 common bytes plus headerSize - 7 filler bytes give exactly the wanted header size.
    writer.AddUnknownBlock(0x60, 0, ByteVector(c.headerSize - 7, 0xAB));
    ByteVector all(writer.Data().begin() + 7, writer.Data().end());
    // Rounds up to whole 16-byte cipher blocks: 13 and 45 pad by 3, 48 needs no padding, and 7
    // pads by 9 to reach 16.
    size_t padded = (c.headerSize + 15) / 16 * 16;
    // The encrypted block is the 8-byte salt followed by the padded header.
    ASSERT_EQ(all.size(), 8 + padded) << c.headerSize;
    ByteVector salt(all.begin(), all.begin() + 8);
    ByteVector body(all.begin() + 8, all.end());
    ToyHeaderCipher cipher;
    // Same password and salt as the writer, so this cipher derives the matching key.
    cipher.SetKey("secret", salt.data(), false);
    auto p = Parse(body, &cipher);
    EXPECT_EQ(p->status, HeaderStatus::kParsed);
    // Available counts the header without its padding, and Padding reports the filler separately.
    EXPECT_EQ(p->available, c.headerSize);
    EXPECT_EQ(p->padding, c.padding);
    EXPECT_EQ(p->block.crc, p->crcAll);
  }
}

}  // namespace
