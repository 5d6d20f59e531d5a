// The listing of "vop l" on writer-made archives holding every structure the reader parses,
// plain and joined to a program, and on broken ones.
#include "tools/archive_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pack/archive_writer.h"
#include "pack/header_encryptor.h"
#include "platform/charset.h"
#include "platform/paths.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "tests/support/capture_ui.h"
#include "tests/support/temp_files.h"

namespace {

// Where each block begins: the main header after the signature, then each block written.
using BlockStarts = std::vector<size_t>;

// Builds one archive holding every structure the listing reads, in a fixed order. When starts is
// given, it records where each block begins: the main header at kSignatureSize, then the writer's
// size after each Add call. The last mark follows the unknown block, so the end block's start is
// the final entry.
ByteVector EveryStructure(BlockStarts* starts = nullptr) {
  ArchiveWriter w;
  // Captures the writer by reference so each mark reads its current size; a null starts makes
  // every mark do nothing.
  auto mark = [&] {
    if (starts) starts->push_back(w.Data().size());
  };
  if (starts) starts->assign(1, kSignatureSize);
  MainSpec main;
  main.flags = kMainSolid | kMainNewNumbering | kMainCryptVersion;
  main.cryptVersion = 36;
  w.AddMainHeader(main);
  mark();
  w.AddComment("Title=Every structure\r\nSilent=1\r\n");
  mark();
  w.AddDirectory("docs");
  mark();

  EntrySpec plain;
  plain.name = "docs\\readme.txt";
  plain.unpackedSize = 11;
  plain.attributes = 0x21;
  w.AddEntry(plain, "hello world", 11);
  mark();

  EntrySpec compact;
  compact.name = "caf?.txt";
  compact.wideName = u"caf\u00e9.txt";
  compact.wideForm = WideNameForm::kCompact;
  w.AddEntry(compact, "x", 1);
  mark();

  EntrySpec utf8;
  utf8.wideName = u"\u65e5\u672c/\u00e9t\u00e9.txt";
  utf8.wideForm = WideNameForm::kUtf8;
  utf8.times[0] = {true, 0, true, 0x123456, 3};
  utf8.times[1] = {true, 0x4A215C00, false, 0, 0};
  w.AddEntry(utf8, "y", 1);
  mark();

  EntrySpec large;
  large.name = "large.bin";
  large.largeSizes = true;
  large.unpackedSize = 0x123456789ull;
  large.method = 0x33;
  w.AddEntry(large, "zz", 2);
  mark();

  EntrySpec secret;
  secret.name = "secret.dat";
  secret.flags = kFileEncrypted | kFileSolid;
  secret.salt = ByteVector{1, 2, 3, 4, 5, 6, 7, 8};
  secret.versionNeeded = 36;
  secret.method = 0x35;
  w.AddEntry(secret, "0123456789abcdef", 16);
  mark();

  EntrySpec split;
  split.name = "split.bin";
  split.flags = kFileSplitAfter;
  w.AddEntry(split, "part", 4);
  mark();

  w.AddAcl(ByteVector{1, 0, 4, 0x80});
  mark();
  w.AddStream(u":Zone.Identifier", ByteVector{'[', 'Z', ']'});
  mark();
  w.AddWideComment(u"wide comment");
  mark();
  w.AddRecoveryRecord(12, ByteVector(64, 0));
  mark();
  w.AddAuthenticity();
  mark();
  w.AddUnknownBlock(kBlockSignature, 0, ByteVector{1, 2, 3}, ByteVector(20, 0xEE));
  mark();
  EndSpec end;
  end.flags = kEndDataCrc | kEndVolumeNumber;
  end.volumeNumber = 0;
  w.AddEnd(end);
  return w.Data();
}

class ArchiveListing : public testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }
  void TearDown() override { Errors().Reset(); }

  // Writes the bytes to a temporary file and lists it into totals_. It returns all the text the
  // capture UI holds, which builds up across calls, so tests clear ui_.lines before listing again.
  // ok is set to whether ListArchive returned kListed.
  std::string List(const ByteVector& bytes, const char* name, bool* ok = nullptr) {
    std::string path = WriteTempFile(name, bytes);
    ListResult result = ListArchive(path.c_str(), nullptr, &totals_);
    if (ok) *ok = result == ListResult::kListed;
    return ui_.Text();
  }

  CaptureInterface ui_;
  ListTotals totals_;
};

// Names are listed in the ANSI code page (UTF-8 on POSIX).
std::string Ansi(const std::u16string& wide) {
  // WideToAnsi fills a 256-byte buffer; if it returns false, the expectation fails.
  char narrow[256];
  EXPECT_TRUE(WideToAnsi(wide.c_str(), narrow, sizeof narrow));
  return narrow;
}

void ExpectLine(const std::string& text, const std::string& needle) {
  // Searches the whole listing rather than one line, so needles that must match a full line end
  // with "\n". On failure it prints the needle and the full text.
  EXPECT_NE(text.find(needle), std::string::npos) << "missing: " << needle << "\n" << text;
}

TEST_F(ArchiveListing, EveryStructurePlainAndJoinedToAProgram) {
  ByteVector archive = EveryStructure();
  // tests/vop_list_check.sh lists these samples with the vop program itself.
  if (const char* dir = std::getenv("KELVOX_SAMPLE_DIR")) {
    std::string base = std::string(dir) + "/";
    EXPECT_TRUE(WriteWholeFile((base + "every.vop").c_str(), archive));
    EXPECT_TRUE(WriteWholeFile((base + "every-sfx.exe").c_str(),
                               JoinToStub(ByteVector(70000, 0xCC), archive)));
    ByteVector damaged = archive;
    // The 7-byte signature and the 14-byte main header put the comment block at offset 21. Its
    // type sits at +2 and its size at +5, so +3 is its low flags byte.
    damaged[7 + 14 + 3] ^= 0x40;  // a flag of the comment sub-block: its CRC fails
    EXPECT_TRUE(WriteWholeFile((base + "damaged.vop").c_str(), damaged));
    AesHeaderEncryptor encryptor("pw", true);
    ArchiveWriter encrypted;
    MainSpec main;
    main.flags = kMainEncryptedHeaders | kMainCryptVersion;
    main.cryptVersion = 36;
    encrypted.AddMainHeader(main);
    encrypted.SetHeaderEncryptor(&encryptor);
    encrypted.AddStoredFile("hidden name.txt", "text");
    encrypted.AddEnd();
    EXPECT_TRUE(WriteWholeFile((base + "encrypted.vop").c_str(), encrypted.Data()));
  }
  struct Case {
    const char* label;
    ByteVector bytes;
    const char* offsetLine;
  };
  // The same bytes are listed plain and behind a 70000-byte stub. The offset line reports where
  // the archive begins, so it reads 70000 for the joined copy.
  for (const Case& c : {Case{"plain", archive, "Offset 0, main flags 0x0218: solid, new volume naming, comment"},
                        Case{"sfx", JoinToStub(ByteVector(70000, 0xCC), archive),
                             "Offset 70000, main flags 0x0218: self-extracting, solid"}}) {
    SCOPED_TRACE(c.label);
    // ui_ still holds the lines of the previous case; clearing them leaves only this listing in
    // the text.
    ui_.lines.clear();
    std::string text = List(c.bytes, "every.exe");
    EXPECT_TRUE(ui_.errors.empty()) << ui_.errors[0];
    EXPECT_EQ(Errors().exitCode, 0);
    ExpectLine(text, c.offsetLine);
    ExpectLine(text, "crypt version 36");
    ExpectLine(text, "<CMT 8-bit>");
    ExpectLine(text, "<CMT utf-16>");
    ExpectLine(text, "<ACL>");
    ExpectLine(text, "<STM :Zone.Identifier>");
    ExpectLine(text, "<RR>");
    ExpectLine(text, "<AV>");
    ExpectLine(text, "dir  docs\n");
    // Names are shown with the system's separator.
    ExpectLine(text, std::string("            11             11 stored   29 00000021 "
                                 "2025-04-12 12:00:00.0000000 0D4A1185 2   -  docs") +
                         kShownSeparator + "readme.txt\n");
    ExpectLine(text, Ansi(u"caf\u00e9.txt") + "\n");
    // The UTF-8 entry's first time carries 0x123456 in its fourth field, which is 1193046 in
    // decimal. It is shown as the seven-digit fraction.
    ExpectLine(text, "2025-04-12 12:00:01.1193046");
    // Only the last name component is matched, so the check does not depend on how the separator
    // is shown.
    ExpectLine(text, Ansi(u"\u00e9t\u00e9.txt") + "\n");
    // 0x123456789 prints as 4886718345, more than 32 bits can hold, so this checks the large-size
    // fields; 2 is the packed size written.
    ExpectLine(text, "    4886718345              2 normal ");
    ExpectLine(text, "encrypted,solid,salt  secret.dat\n");
    ExpectLine(text, " split-after  split.bin\n");
    ExpectLine(text, "Block of type 0x79, flags 0x8000, 34 bytes");
    ExpectLine(text, "End of archive: flags 0x000A, numbered volume");
    // Six files count: readme, café, the UTF-8 name, large, secret and split. The docs directory
    // is the one folder. The packed total is the bytes written to the six entries, 11+1+1+2+16+4 =
    // 35.
    ExpectLine(text, "6 files, 1 folders, ");
    EXPECT_EQ(totals_.files, 6);
    EXPECT_EQ(totals_.packed, 11u + 1 + 1 + 2 + 16 + 4);
  }
}

TEST_F(ArchiveListing, PosixModesInTheirUsualForm) {
  struct ModeCase {
    uint32_t mode;
    const char* shown;
  };
  // These cases follow the usual ls letters. Set-user-ID with owner execute shows 's'.
  // Set-group-ID without group execute shows 'S'. The sticky bit with others' execute shows 't'.
  const ModeCase cases[] = {{0100755, "-rwxr-xr-x"}, {0100600, "-rw-------"},
                            {040750, "drwxr-x---"},  {0104755, "-rwsr-xr-x"},
                            {0102644, "-rw-r-Sr--"}, {041777, "drwxrwxrwt"}};
  ArchiveWriter w;
  w.AddMainHeader();
  int i = 0;
  for (const ModeCase& c : cases) {
    EntrySpec e;
    e.name = "f" + std::to_string(i++);
    e.hostSystem = kHostPosix;
    e.attributes = c.mode;
    w.AddEntry(e);
  }
  // This entry is written without hostSystem set, so its attributes are shown as eight hex digits
  // rather than a mode string.
  w.AddStoredFile("windows.txt", "x");
  w.AddEnd();
  std::string text = List(w.Data(), "modes.vop");
  for (const ModeCase& c : cases)
    ExpectLine(text, std::string(" ") + c.shown + " ");
  ExpectLine(text, " 00000020 ");
}

TEST_F(ArchiveListing, BrokenArchives) {
  struct Case {
    const char* label;
    ByteVector bytes;
    bool listed;
    std::string error;
    int exitCode;
  };
  // An entry whose header CRC is overridden still lets the listing finish as kListed, with a
  // warning naming that entry.
  ArchiveWriter good;
  good.AddMainHeader();
  EntrySpec badCrc;
  badCrc.name = "bad.txt";
  badCrc.overrides.crc = 1;
  good.AddEntry(badCrc, "abc", 3);
  good.AddEnd();

  ArchiveWriter cut;
  cut.AddMainHeader();
  cut.AddStoredFile("cut.txt", "0123456789");
  ByteVector truncated = cut.Data();
  // Cutting the last four bytes drops part of the stored data and leaves no end block. The listing
  // completes but reports an unexpected end.
  truncated.resize(truncated.size() - 4);

  ArchiveWriter badMain;
  MainSpec main;
  main.overrides.crc = 7;
  badMain.AddMainHeader(main);
  badMain.AddEnd();

  char corrupt[256];
  // The expected text is formatted from the same message template with the entry name, as the
  // reader produces it.
  std::snprintf(corrupt, sizeof corrupt, LoadText(kMsgFileHeaderCorrupt), "bad.txt");
  // A bad main header CRC, or no signature at all, stops the listing before any entry. The exit
  // code stays 0 in both cases.
  for (const Case& c :
       {Case{"entry_crc", good.Data(), true, corrupt, kExitWarning},
        Case{"truncated", truncated, true, LoadText(kMsgUnexpectedEnd), kExitWarning},
        Case{"main_crc", badMain.Data(), false, LoadText(kMsgArchiveHeaderCorrupt), 0},
        Case{"not_an_archive", ByteVector(100, 1), false, LoadText(kMsgUnknownFormat), 0}}) {
    SCOPED_TRACE(c.label);
    Errors().Reset();
    ui_.errors.clear();
    bool ok = false;
    List(c.bytes, "broken.vop", &ok);
    EXPECT_EQ(ok, c.listed);
    ASSERT_FALSE(ui_.errors.empty());
    EXPECT_EQ(ui_.errors[0], c.error);
    EXPECT_EQ(Errors().exitCode, c.exitCode);
  }
}

// Every byte of a rich archive damaged in turn. A flipped data byte changes nothing that vop l
// shows: the listing is the same, with no error. A flipped byte of the main header, a file
// header or a sub-block header is reported for that header (each is covered by its CRC),
// except the type byte, which makes the block one of another kind: the listing changes. The
// reader checks no CRC of the blocks it only skips or ends at (the unknown block and the end
// of the archive); their listings must only end.
TEST_F(ArchiveListing, EveryByteDamagedInTurn) {
  BlockStarts starts;
  ByteVector archive = EveryStructure(&starts);
  // Closes the last range, so the end block runs to the end of the archive.
  starts.push_back(archive.size());
  List(archive, "damaged.vop");
  // The undamaged listing, which every flip of a data byte must reproduce exactly.
  const std::vector<std::string> whole = ui_.lines;
  const std::string fileCorrupt = LoadText(kMsgFileHeaderCorrupt);
  // The file-header message is split around its %s. A damaged header can then be matched whatever
  // name the reader decodes from it.
  const std::string before = fileCorrupt.substr(0, fileCorrupt.find("%s"));
  const std::string after = fileCorrupt.substr(fileCorrupt.find("%s") + 2);
  for (size_t block = 0; block + 1 < starts.size(); ++block) {
    const size_t begin = starts[block];
    const uint8_t type = archive[begin + 2];
    // The header size is the little-endian 16-bit field at +5. Bytes from headerEnd up to the next
    // start are the block's data.
    const size_t headerEnd = begin + (archive[begin + 5] | archive[begin + 6] << 8);
    for (size_t i = begin; i < starts[block + 1]; ++i) {
      ByteVector damaged = archive;
      // Odd positions get all bits flipped and even positions only the top bit. Every byte from
      // the main header to the end is damaged once; the signature is never touched, since the
      // first range begins after it.
      damaged[i] ^= (i & 1) ? 0xFF : 0x80;
      Errors().Reset();
      ui_.lines.clear();
      ui_.errors.clear();
      bool ok = false;
      try {
        List(damaged, "damaged.vop", &ok);
      } catch (const ProcessExit& exit) {
        // A main header turned to "encrypted headers" asks for a password; none is given.
        EXPECT_EQ(exit.code, kExitUserBreak) << i;
        EXPECT_EQ(type, kBlockMain) << i;
        continue;
      }
      const std::string first = ui_.errors.empty() ? "" : ui_.errors[0];
      SCOPED_TRACE("block " + std::to_string(block) + ", byte " + std::to_string(i - begin) +
                   ": " + first);
      // No header check covers data bytes, so the listing must stay identical and error-free.
      if (i >= headerEnd) {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(ui_.errors.empty());
        EXPECT_EQ(ui_.lines, whole);
      } else if (i == begin + 2 && type != kBlockMain) {
        EXPECT_NE(ui_.lines, whole);
      } else if (type == kBlockMain) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(first, LoadText(kMsgArchiveHeaderCorrupt));
      } else if (type == kBlockFile || type == kBlockSub) {
        EXPECT_EQ(first.compare(0, before.size(), before), 0);
        EXPECT_GE(first.size(), before.size() + after.size());
        EXPECT_EQ(first.compare(first.size() - after.size(), after.size(), after), 0);
      }
    }
  }
  Errors().Reset();
}

}  // namespace
