// The archive reader on files made by the writer: finding the archive, walking it, and the
// messages and exit codes of broken, truncated, hostile and encrypted archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "pack/archive_writer.h"
#include "pack/header_encryptor.h"
#include "platform/environment.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "tests/support/capture_ui.h"
#include "tests/support/temp_files.h"
#include "tests/support/toy_cipher.h"

namespace {

// Formats a message template with one string argument, so expected errors can be compared with the
// reader's text exactly.
std::string Message(int id, const char* argument = nullptr) {
  char text[1100];
  std::snprintf(text, sizeof text, LoadText(id), argument);
  return text;
}

class ArchiveReader : public testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }
  void TearDown() override { Errors().Reset(); }

  // Writes the bytes and opens them as an archive (not yet identified).
  Archive& Open(const ByteVector& bytes, const char* name = "test.vop") {
    arc_.reset();  // Windows keeps an open file from being rewritten
    path_ = WriteTempFile(name, bytes);
    // Each Archive reads and stores passwords through password_, so a password set or asked for
    // stays in the fixture across reopenings.
    arc_ = std::make_unique<Archive>(&password_);
    // Unless a test sets realCipher_, headers are decrypted through cipher_, whose state the
    // encrypted-header tests inspect afterwards.
    if (!realCipher_) arc_->headerCipher = &cipher_;
    // Open only opens the file; Identify must be called before any block is read.
    EXPECT_TRUE(arc_->Open(path_.c_str()));
    return *arc_;
  }

  // Reads every header to the end; the types seen.
  std::vector<uint32_t> Walk(Archive& arc) {
    std::vector<uint32_t> types;
    // ReadBlockHeader returns 0 at the end or on failure, and a closed archive also stops the
    // walk. The 1000-block guard turns a reader that never advances into a test failure instead of
    // a hang.
    for (int guard = 0; guard < 1000 && arc.IsOpen(); ++guard) {
      if (arc.ReadBlockHeader() == 0) return types;
      types.push_back(arc.currentType);
      arc.SkipBlock();
    }
    ADD_FAILURE() << "the walk did not end";
    return types;
  }

  CaptureInterface ui_;
  ToyHeaderCipher cipher_;
  bool realCipher_ = false;
  Password password_;
  std::string path_;
  std::unique_ptr<Archive> arc_;
};

// The file is added before the directory, and the directory is also a file block. A walk therefore
// yields two file blocks and then the end.
ByteVector SmallArchive(uint16_t mainFlags = 0) {
  ArchiveWriter w;
  MainSpec main;
  main.flags = mainFlags;
  w.AddMainHeader(main);
  w.AddStoredFile("docs\\a.txt", "hello");
  w.AddDirectory("docs");
  w.AddEnd();
  return w.Data();
}

TEST_F(ArchiveReader, PlainArchiveWalksToItsEndQuietly) {
  Archive& arc = Open(SmallArchive(kMainSolid));
  ASSERT_TRUE(arc.Identify(false));
  EXPECT_EQ(arc.archiveStart, 0u);
  EXPECT_TRUE(arc.solid);
  EXPECT_FALSE(arc.hasComment);
  ASSERT_GT(arc.ReadBlockHeader(), 0u);
  EXPECT_EQ(arc.currentType, kBlockFile);
  EXPECT_STREQ(arc.fileHeader.name, "docs\\a.txt");
  EXPECT_EQ(arc.fileHeader.packedTotal, 5u);
  // The block spans its header plus the five stored bytes of "hello".
  EXPECT_EQ(arc.nextBlock - arc.blockStart, arc.fileHeader.size + 5);
  arc.SkipBlock();
  ASSERT_GT(arc.ReadBlockHeader(), 0u);
  EXPECT_TRUE(arc.IsDirectory());
  arc.SkipBlock();
  EXPECT_GT(arc.ReadBlockHeader(), 0u);
  EXPECT_EQ(arc.currentType, kBlockEnd);
  arc.SkipBlock();
  // After the end block has been skipped, nothing more is returned.
  EXPECT_EQ(arc.ReadBlockHeader(), 0u);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_FALSE(arc.brokenHeader);
}

TEST_F(ArchiveReader, SignatureSearchInsideAProgram) {
  struct Case {
    size_t offset;
    bool found;
  };
  ByteVector archive = SmallArchive();
  // An archive starting at offset 524272 is found, but one starting at 524273 is not, so the
  // search covers only a bounded start of the file.
  for (const Case& c : {Case{8, true}, Case{4099, true}, Case{524272, true}, Case{524273, false}}) {
    // The stub is full of near misses of the signature.
    ByteVector stub(c.offset);
    const uint8_t nearMiss[] = {0x56, 0x6F, 0x70, 0x21, 0x1A, 0x08};
    for (size_t i = 0; i < stub.size(); ++i) stub[i] = nearMiss[i % sizeof nearMiss];
    Archive& arc = Open(JoinToStub(stub, archive), "sfx.exe");
    EXPECT_EQ(arc.Identify(false), c.found) << c.offset;
    if (c.found) {
      EXPECT_EQ(arc.archiveStart, c.offset);
      // Identify leaves the reader past the 7-byte signature and the 13-byte main header, at the
      // first block.
      EXPECT_EQ(arc.Tell(), static_cast<int64_t>(c.offset + 7 + 13));
      EXPECT_EQ(Walk(arc), (std::vector<uint32_t>{kBlockFile, kBlockFile, kBlockEnd}));
    }
    arc.Close();
  }
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(ArchiveReader, NoArchiveOrTooShort) {
  // Three bytes are shorter than a signature, and 5000 repeated bytes hold none. Identify(true)
  // reports nothing for either, and no exit code is set.
  for (const ByteVector& bytes : {ByteVector{1, 2, 3}, ByteVector(5000, 0x56)}) {
    Archive& arc = Open(bytes);
    EXPECT_FALSE(arc.Identify(true));
    arc.Close();
  }
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(Errors().exitCode, 0);
}

TEST_F(ArchiveReader, BrokenMainHeader) {
  ArchiveWriter w;
  MainSpec main;
  main.overrides.crc = 0x1234;
  w.AddMainHeader(main);
  w.AddStoredFile("a.txt", "hello");
  w.AddEnd();
  path_ = WriteTempFile("badmain.vop", w.Data());
  {
    Archive arc;
    // OpenChecked reports the corrupt main header, then the unknown format, and leaves the archive
    // closed.
    EXPECT_FALSE(arc.OpenChecked(path_.c_str()));
    EXPECT_FALSE(arc.IsOpen());
  }
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{Message(kMsgArchiveHeaderCorrupt),
                                                  Message(kMsgUnknownFormat)}));
  ui_.errors.clear();
  Archive& arc = Open(w.Data());
  // Identify by itself reports the bad CRC but goes on. The walk still reaches the file and the
  // end, and the exit code stays 0.
  EXPECT_TRUE(arc.Identify(true));
  EXPECT_EQ(ui_.errors, std::vector<std::string>{Message(kMsgArchiveHeaderCorrupt)});
  EXPECT_EQ(Walk(arc), (std::vector<uint32_t>{kBlockFile, kBlockEnd}));
  EXPECT_EQ(Errors().exitCode, 0);
}

TEST_F(ArchiveReader, RequireArchiveEndsTheRun) {
  Archive& arc = Open(ByteVector(100, 0));
  try {
    // When no archive is found, RequireArchive ends the run by throwing ProcessExit with
    // kExitFatal.
    arc.RequireArchive();
    FAIL() << "no fatal exit";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, kExitFatal);
  }
  EXPECT_EQ(ui_.errors, std::vector<std::string>{Message(kMsgUnknownFormat)});
}

TEST_F(ArchiveReader, CommentSubBlockBeforeTheFirstFile) {
  struct Case {
    bool commentFirst;
    bool expected;
  };
  // The comment counts only when it comes before the first file; the ACL placed ahead of it is
  // passed over.
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    ArchiveWriter w;
    w.AddMainHeader();
    w.AddAcl(ByteVector{1, 2, 3});
    if (c.commentFirst) w.AddComment("Setup=x.exe");
    w.AddStoredFile("a.txt", "hello");
    if (!c.commentFirst) w.AddComment("Setup=x.exe");
    w.AddEnd();
    Archive& arc = Open(w.Data());
    ASSERT_TRUE(arc.Identify(false));
    EXPECT_EQ(arc.hasComment, c.expected);
    // Whatever the comment scan read, Identify returns to offset 20, the first block after the
    // main header, which begins at 7.
    EXPECT_EQ(arc.Tell(), 20);
    EXPECT_EQ(arc.blockStart, 7);
    EXPECT_EQ(arc.nextBlock, 20);
    arc.Close();
  }
}

TEST_F(ArchiveReader, OldStyleCommentFlag) {
  ArchiveWriter w;
  MainSpec main;
  main.flags = kMainOldComment;
  w.AddMainHeader(main);
  // The old-comment flag together with this raw block makes hasComment true. The walk then returns
  // the block under its own type.
  w.AddUnknownBlock(kBlockOldComment, 0, ByteVector{4, 0, 29, 0x30, 0, 0, 'h', 'i', '!', '!'});
  w.AddStoredFile("a.txt", "hello");
  w.AddEnd();
  Archive& arc = Open(w.Data());
  ASSERT_TRUE(arc.Identify(false));
  EXPECT_TRUE(arc.hasComment);
  EXPECT_EQ(Walk(arc), (std::vector<uint32_t>{kBlockOldComment, kBlockFile, kBlockEnd}));
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(ArchiveReader, CryptVersionAboveThirtySix) {
  ArchiveWriter w;
  MainSpec main;
  main.flags = kMainCryptVersion;
  main.cryptVersion = 37;
  w.AddMainHeader(main);
  w.AddEnd();
  Archive& arc = Open(w.Data());
  // A crypt version above 36 is refused with a warning exit code and no message.
  EXPECT_FALSE(arc.Identify(true));
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(Errors().exitCode, kExitWarning);
}

// Damaged and hostile archives: the message, the exit code and how far the walk gets.
struct DamageCase {
  const char* label;
  ByteVector bytes;
  std::vector<uint32_t> types;  // headers returned before the walk stopped
  // Messages expected from the walk alone, after those of Identify are cleared.
  std::vector<std::string> errors;
  // Expected exit code; a negative value keeps only the loose checks in DamagedArchives.
  int exitCode;
};

// Leaving out the end block lets a truncation cut into the entry itself.
ByteVector WithEntry(const EntrySpec& layout, const ByteVector& data, bool end = true) {
  ArchiveWriter w;
  w.AddMainHeader();
  w.AddEntry(layout, data.data(), data.size());
  if (end) w.AddEnd();
  return w.Data();
}

std::vector<DamageCase> DamageCases() {
  std::vector<DamageCase> cases;
  const std::string corruptName = Message(kMsgFileHeaderCorrupt, "a.txt");
  const std::string corruptUnknown = Message(kMsgFileHeaderCorrupt, "???");
  const std::string unexpectedEnd = Message(kMsgUnexpectedEnd);

  EntrySpec file;
  file.name = "a.txt";
  file.unpackedSize = 5;
  ByteVector data{'h', 'e', 'l', 'l', 'o'};

  ByteVector truncated = WithEntry(file, data, false);
  // Cutting two bytes of "hello" makes the entry's data run past the end of the file.
  truncated.resize(truncated.size() - 2);
  cases.push_back({"data_beyond_the_end", truncated, {kBlockFile}, {unexpectedEnd}, kExitWarning});

  EntrySpec badCrc = file;
  badCrc.overrides.crc = 0xBEEF;
  cases.push_back(
      {"file_header_crc", WithEntry(badCrc, data), {kBlockFile, kBlockEnd}, {corruptName}, kExitWarning});

  EntrySpec badSub;
  badSub.type = kBlockSub;
  badSub.name = "CMT";
  badSub.overrides.crc = 0xBEEF;
  cases.push_back({"sub_block_crc", WithEntry(badSub, data), {kBlockSub, kBlockEnd},
                   {Message(kMsgFileHeaderCorrupt, "CMT- ???")}, kExitWarning});

  EntrySpec tiny = file;
  tiny.overrides.size = 5;
  // A header size of 5 is below the 7-byte block header. No header is returned, the name is
  // unknown and the exit code is kExitCrc.
  cases.push_back({"size_below_seven", WithEntry(tiny, data), {}, {corruptUnknown}, kExitCrc});

  EntrySpec huge = file;
  huge.packedSize = 0xFFFFFFFFFFFFFF00ull;
  // Adding this packed size to the block position would overflow 64 bits, so the header is
  // refused.
  cases.push_back({"packed_size_near_2_64", WithEntry(huge, data), {}, {corruptUnknown}, kExitCrc});

  // Wraps to a position inside its own header: the walk goes on from there and ends.
  EntrySpec wraps = file;
  // 0xFFFFFFFFFFFFFFF0 is 2^64 − 16, so the next block position wraps to 16 bytes short of the
  // header's end, inside the header.
  wraps.packedSize = 0xFFFFFFFFFFFFFFF0ull;
  cases.push_back({"packed_size_wrapping_into_the_header", WithEntry(wraps, data), {kBlockFile},
                   {}, -2});

  EntrySpec negative = file;
  negative.packedSize = 0x8000000000000000ull;
  // 2^63 has only the top bit set, which would be negative as a signed 64-bit offset. The header
  // is refused like the overflow.
  cases.push_back({"packed_size_2_63", WithEntry(negative, data), {}, {corruptUnknown}, kExitCrc});

  EntrySpec far = file;
  far.packedSize = 0x10000000000ull;
  // A 2^40-byte packed size points past the file. The header is returned, and the walk then
  // reports an unexpected end.
  cases.push_back({"packed_size_past_the_file", WithEntry(far, data), {kBlockFile},
                   {unexpectedEnd}, kExitWarning});

  // A size below the fixed fields: the CRC over the 7 bytes fails, the walk goes on after them.
  EntrySpec shortHeader = file;
  shortHeader.overrides.size = 7;
  // With only the 7-byte size, no data follows. The 0x00 type is what the following bytes give,
  // but the -1 code checks just a message and one header.
  cases.push_back({"size_below_fixed_fields", WithEntry(shortHeader, ByteVector()), {kBlockFile, 0x00},
                   {}, -1});

  EntrySpec longName = file;
  longName.rawNameField = ByteVector(40, 'n');
  longName.overrides.size = 40;  // the name runs far past the header
  cases.push_back({"name_beyond_header", WithEntry(longName, data), {kBlockFile}, {}, -1});

  ByteVector cutHeader = WithEntry(file, data, false);
  // Keeps the 20 bytes of signature and main header plus 25 bytes of the file header.
  cutHeader.resize(20 + 25);
  cases.push_back({"truncated_header", cutHeader, {kBlockFile}, {}, -1});
  return cases;
}

TEST_F(ArchiveReader, DamagedArchives) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.label);
    Errors().Reset();
    ui_.errors.clear();
    Archive& arc = Open(c.bytes);
    ASSERT_TRUE(arc.Identify(false));
    // Identify's comment scan may already have met the first broken header: count the walk.
    Errors().Reset();
    ui_.errors.clear();
    std::vector<uint32_t> types = Walk(arc);
    if (c.exitCode >= 0) {
      EXPECT_EQ(types, c.types);
      EXPECT_EQ(ui_.errors, c.errors);
      EXPECT_EQ(Errors().exitCode, c.exitCode);
    } else {
      // Only required to end without leaving the bytes (-1: with a message).
      if (c.exitCode == -1) {
        EXPECT_FALSE(ui_.errors.empty());
      }
      EXPECT_GE(types.size(), 1u);
    }
    arc.Close();
  }
}

TEST_F(ArchiveReader, FindBlockAndFindSubBlock) {
  ArchiveWriter w;
  w.AddMainHeader();
  w.AddStoredFile("a.txt", "hello");
  w.AddStream(u":meta", ByteVector{1, 2});
  w.AddEnd();
  w.AddStoredFile("after.txt", "x");  // beyond the end block: never reached
  Archive& arc = Open(w.Data());
  ASSERT_TRUE(arc.Identify(false));
  EXPECT_GT(arc.FindSubBlock("STM"), 0u);
  // 10 bytes are ":meta" as five two-byte UTF-16 units, the first of which begins with ':'.
  ASSERT_EQ(arc.subHeader.extraData.Count(), 10u);
  EXPECT_EQ(arc.subHeader.extraData[0], ':');
  // Offset 20 is the first block after the signature and main header.
  arc.Seek(20, 0);
  EXPECT_GT(arc.FindBlock(kBlockFile), 0u);
  arc.SkipBlock();
  // FindBlock stops at the end block and returns 0 with currentType set to it. after.txt, written
  // beyond the end block, is never found.
  EXPECT_EQ(arc.FindBlock(kBlockFile), 0u);
  EXPECT_EQ(arc.currentType, kBlockEnd);
  arc.Seek(20, 0);
  EXPECT_GT(arc.FindBlock(kBlockEnd), 0u);
  arc.Seek(20, 0);
  // No ACL lies before the end block, so FindSubBlock returns 0.
  EXPECT_EQ(arc.FindSubBlock("ACL"), 0u);
}

TEST_F(ArchiveReader, AttributesByHostSystem) {
  struct Case {
    uint8_t host;
    uint32_t attributes;
    uint32_t normalised;
    bool label;
  };
  // Host 2 with 0x08 reads as a volume label. Host 3 attributes become 0x20 after normalising,
  // while host 2 values are kept.
  for (const Case& c : {Case{2, 0x08, 0x08, true}, Case{3, 0x81A4, 0x20, false},
                        Case{2, 0x21, 0x21, false}}) {
    EntrySpec layout;
    layout.name = "x";
    layout.hostSystem = c.host;
    layout.attributes = c.attributes;
    Archive& arc = Open(WithEntry(layout, ByteVector()));
    ASSERT_TRUE(arc.Identify(false));
    ASSERT_GT(arc.ReadBlockHeader(), 0u);
    EXPECT_EQ(arc.IsVolumeLabel(), c.label);
    arc.NormaliseAttributes();
    EXPECT_EQ(arc.fileHeader.attributes, c.normalised);
    arc.Close();
  }
}

// ---- encrypted headers (with the stand-in cipher) ----------------------------------------------

ByteVector EncryptedArchive(const char* password, uint8_t cryptVersion) {
  ToyHeaderEncryptor encryptor(password);
  ArchiveWriter w;
  MainSpec main;
  main.flags = kMainEncryptedHeaders | kMainCryptVersion;
  main.cryptVersion = cryptVersion;
  w.AddMainHeader(main);
  // The encryptor is set only after the main header is added; the comment, file and end blocks
  // follow it.
  w.SetHeaderEncryptor(&encryptor);
  w.AddComment("Title=x");
  w.AddStoredFile("secret.txt", "payload");
  w.AddEnd();
  return w.Data();
}

TEST_F(ArchiveReader, EncryptedHeadersWithThePassword) {
  // The password is already set, so with crypt version 36 no question is asked.
  password_.Set("pw");
  Archive& arc = Open(EncryptedArchive("pw", 36));
  ASSERT_TRUE(arc.Identify(false));
  EXPECT_TRUE(arc.encryptedHeaders);
  EXPECT_TRUE(arc.hasComment);
  EXPECT_EQ(Walk(arc), (std::vector<uint32_t>{kBlockSub, kBlockFile, kBlockEnd}));
  EXPECT_TRUE(cipher_.lastHandsOff);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(ui_.passwordQuestions, 0);
}

TEST_F(ArchiveReader, EncryptedHeadersAskForThePasswordOnce) {
  // ui_ answers the question with "pw". With crypt version 29 the reader asks once and keeps the
  // answer in password_.
  ui_.password = "pw";
  Archive& arc = Open(EncryptedArchive("pw", 29));
  ASSERT_TRUE(arc.Identify(false));
  EXPECT_EQ(Walk(arc), (std::vector<uint32_t>{kBlockSub, kBlockFile, kBlockEnd}));
  EXPECT_FALSE(cipher_.lastHandsOff);
  EXPECT_EQ(ui_.passwordQuestions, 1);
  EXPECT_STREQ(password_.Text(), "pw");
}

TEST_F(ArchiveReader, EncryptedHeadersWithoutAPasswordEndTheRun) {
  Archive& arc = Open(EncryptedArchive("pw", 36));
  try {
    // Neither password_ nor ui_ supplies a password, so Identify throws ProcessExit with
    // kExitUserBreak, and Errors() records that code too.
    arc.Identify(false);
    FAIL() << "no fatal exit";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, kExitUserBreak);
  }
  EXPECT_EQ(Errors().exitCode, kExitUserBreak);
}

TEST_F(ArchiveReader, EncryptedHeadersWithAWrongPassword) {
  password_.Set("wrong");
  Archive& arc = Open(EncryptedArchive("pw", 36));
  arc.Identify(false);  // its comment scan meets the first encrypted header
  ASSERT_GE(ui_.errors.size(), 1u);
  // Either failure message is accepted for a wrong password; the test requires kExitCrc and
  // brokenHeader in both cases.
  bool expected = ui_.errors[0] == Message(kMsgFileHeaderCorrupt, "???") ||
                  ui_.errors[0] == Message(kMsgEncryptedCrcFailed, path_.c_str());
  EXPECT_TRUE(expected) << ui_.errors[0];
  EXPECT_EQ(Errors().exitCode, kExitCrc);
  EXPECT_TRUE(arc.brokenHeader);
}

TEST_F(ArchiveReader, EncryptedEndBlockWithAZeroTail) {
  // An end block with flag 0x0004 whose header CRC is wrong, and whose last seven stored bytes
  // are zero: accepted. The same block with one of those bytes set is refused (112).
  for (bool zeroTail : {true, false}) {
    ArchiveWriter w;
    MainSpec main;
    main.flags = kMainEncryptedHeaders;
    w.AddMainHeader(main);
    const uint8_t salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    const uint8_t plain[9] = {0x34, 0x12, kBlockEnd, kEndReservedTail, 0, 7, 0, 0, 0};
    ByteVector block(salt, salt + 8);
    // The block is the 8-byte salt followed by 16 bytes. The first nine are XORed with the toy key
    // stream, and the other seven are zero.
    for (size_t k = 0; k < 16; ++k)
      block.push_back(k < 9 ? plain[k] ^ ToyKeyByte("pw", salt, k) : 0);
    // Setting the final byte makes the seven-byte tail nonzero.
    if (!zeroTail) block.back() = 1;
    w.AddRaw(block);
    Errors().Reset();
    ui_.errors.clear();
    password_.Set("pw");
    Archive& arc = Open(w.Data());
    arc.Identify(false);
    if (zeroTail) {
      ASSERT_TRUE(arc.IsOpen());
      // The 7-byte end header is read, and nextBlock is 20 + 8 salt bytes + 16 = 44.
      EXPECT_EQ(arc.ReadBlockHeader(), 7u);
      EXPECT_EQ(arc.currentType, kBlockEnd);
      EXPECT_EQ(arc.nextBlock, 20 + 8 + 16);
      EXPECT_TRUE(ui_.errors.empty());
    } else {
      EXPECT_FALSE(arc.IsOpen());
      EXPECT_EQ(ui_.errors,
                std::vector<std::string>{Message(kMsgEncryptedCrcFailed, path_.c_str())});
      EXPECT_EQ(Errors().exitCode, kExitCrc);
    }
  }
}

// The program's own cipher: AES-128 under the derived key, written by the writer.
TEST_F(ArchiveReader, AesEncryptedHeaders) {
  // realCipher_ makes Open leave headerCipher unset, so the reader uses its own AES.
  realCipher_ = true;
  AesHeaderEncryptor encryptor("correct horse", true);
  ArchiveWriter w;
  MainSpec main;
  main.flags = kMainEncryptedHeaders | kMainCryptVersion;
  main.cryptVersion = 36;
  w.AddMainHeader(main);
  w.SetHeaderEncryptor(&encryptor);
  w.AddComment("Title=x");
  // The long name makes the encrypted file header span several cipher blocks.
  w.AddStoredFile("a fairly long name for a header of several blocks.txt", "payload");
  w.AddEnd();

  password_.Set("correct horse");
  Archive& arc = Open(w.Data());
  ASSERT_TRUE(arc.Identify(false));
  EXPECT_TRUE(arc.hasComment);
  EXPECT_EQ(Walk(arc), (std::vector<uint32_t>{kBlockSub, kBlockFile, kBlockEnd}));
  EXPECT_STREQ(arc.fileHeader.name, "a fairly long name for a header of several blocks.txt");
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(Errors().exitCode, 0);

  password_.Set("wrong horse");
  // Reopening with the wrong password yields an error and kExitCrc.
  Archive& wrong = Open(w.Data());
  wrong.Identify(false);
  ASSERT_FALSE(ui_.errors.empty());
  EXPECT_EQ(Errors().exitCode, kExitCrc);
}

// A self-extractor searches its own file for the signature and the message marker: the program
// must not hold either as contiguous bytes (it keeps them in two pieces).
TEST(ProgramImage, HoldsNeitherTheSignatureNorTheMessageMarker) {
  char path[1024];
  // Both searches run over this test program's own file, found through GetModulePath.
  ASSERT_TRUE(GetModulePath(path, sizeof path));
  ByteVector image;
  ASSERT_TRUE(ReadWholeFile(path, image));
  ByteVector signature(kSignatureSize);
  // The signature is taken from CopyArchiveSignature rather than written here as literal bytes.
  CopyArchiveSignature(signature.data());
  // The marker is assembled at run time from three stars, "messages" and two stars: 13 bytes.
  std::string marker = std::string(2, '*') + std::string(1, '*') + "messages" + std::string(2, '*');
  ASSERT_EQ(marker.size(), 13u);
  auto contains = [&](const uint8_t* needle, size_t size) {
    return std::search(image.begin(), image.end(), needle, needle + size) != image.end();
  };
  EXPECT_FALSE(contains(signature.data(), signature.size()));
  EXPECT_FALSE(contains(reinterpret_cast<const uint8_t*>(marker.data()), marker.size()));
}

}  // namespace
