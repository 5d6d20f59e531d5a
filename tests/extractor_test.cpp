// The extraction loop end to end on archives made by our writer: selection, hostile names,
// CRC failures, unknown methods, sub-blocks that stop the run, the overwrite policy and the
// test command. Each test runs in a fresh folder that becomes the current folder.
#include "extract/extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "archive/format.h"
#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "pack/archive_writer.h"
#include "pack/entry_packer.h"
#include "platform/file_os.h"
#include "platform/file_system.h"
#include "pack/filter_code.h"
#include "pack/filter_record.h"
#include "pack/filter_transforms.h"
#include "tests/support/filter_flood.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/sample_files.h"
#include "unpack/filter_vm.h"
#include "report/error_reporter.h"
#include "tests/support/capture_ui.h"
#include "tests/support/test_temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder with "dest" inside it as the current folder; the archive lies beside dest,
// so anything written outside dest shows up as an extra entry of the root.
class ExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = ToNative(folder_.Path());
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    root_ = fs::path(path);
    fs::create_directories(root_ / "dest");
    saved_ = fs::current_path();
    fs::current_path(root_ / "dest");
    Errors().Reset();
  }
  void TearDown() override { fs::current_path(saved_); }

  // Empties the destination (it stays the current folder).
  void ResetDest() {
    fs::current_path(root_);
    fs::remove_all(root_ / "dest");
    fs::create_directories(root_ / "dest");
    fs::current_path(root_ / "dest");
    Errors().Reset();
    ui_.errors.clear();
  }

  static std::string ToNative(std::string p) {
#ifndef _WIN32
    for (char& c : p)
      if (c == '\\') c = '/';
#endif
    return p;
  }

  // Writes the archive and extracts (or tests) it with the mask "*".
  void Run(const ArchiveWriter& writer, char command = 'X', const char* password = "") {
    std::string path = (root_ / "arc.vop").string();
    ASSERT_TRUE(WriteWholeFile(path.c_str(), writer.Data()));
    ExtractOptions options;
    options.command = command;
    options.fileMasks.Add("*");
    options.archiveNames.Add(path.c_str());
    options.password.Set(password);
    options.restoreSecurity = restoreSecurity_;
    try {
      Extractor extractor;
      extractor.RunExtraction(options);
    } catch (const ProcessExit& e) {
      fatalCode_ = e.code;
    }
  }

  std::string Read(const std::string& name) {
    std::ifstream in(root_ / "dest" / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) { return fs::exists(root_ / "dest" / name); }
  // Everything in the root besides dest and the archive: must stay empty.
  std::vector<std::string> Strays() {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(root_)) {
      std::string n = e.path().filename().string();
      if (n != "dest" && n != "arc.vop") found.push_back(n);
    }
    return found;
  }

  // Adds a file entry whose data the packer has packed (and perhaps encrypted).
  static void AddPacked(ArchiveWriter& w, const char* name, EntryPacker& packer,
                        const std::string& text) {
    PackedEntry p = packer.Pack(std::vector<uint8_t>(text.begin(), text.end()));
    EntrySpec e;
    e.name = name;
    e.flags = p.flags;
    e.method = p.method;
    e.versionNeeded = p.versionNeeded;
    e.unpackedSize = text.size();
    e.dataCrc = p.dataCrc;
    if (p.hasSalt) e.salt = std::vector<uint8_t>(p.salt, p.salt + kSaltSize);
    w.AddEntry(e, p.data.data(), p.data.size());
  }

  static ArchiveWriter Begin(uint16_t mainFlags = 0) {
    ArchiveWriter w;
    MainSpec main;
    main.flags = mainFlags;
    w.AddMainHeader(main);
    return w;
  }

  TempFolder folder_;
  fs::path root_;
  fs::path saved_;
  CaptureInterface ui_;
  int fatalCode_ = -1;
  bool restoreSecurity_ = false;
};

TEST_F(ExtractorTest, ExtractsEveryFileAndAnnouncesIt) {
  ArchiveWriter w = Begin();
  w.AddStoredFile("one.txt", "first");
  w.AddDirectory("sub");
  w.AddStoredFile("sub\\two.txt", "second");
  w.AddStoredFile("three.txt", "");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(Read("one.txt"), "first");
  EXPECT_EQ(Read("sub/two.txt"), "second");
  EXPECT_TRUE(Exists("three.txt"));
  EXPECT_EQ(ui_.announced, (std::vector<std::string>{"Extracting one.txt", "Extracting sub",
                                                      "Extracting sub\\two.txt",
                                                      "Extracting three.txt"}));
}

struct HostileName {
  const char* stored;
  const char* expected;  // where it lands below the destination ("" when it is dropped)
};

TEST_F(ExtractorTest, HostileNamesStayInsideTheDestination) {
  const HostileName cases[] = {
      {"..\\..\\up.txt", "up.txt"},
      {"C:\\data\\drive.txt", "data/drive.txt"},
      {"\\\\server\\share\\unc.txt", "unc.txt"},
      {"\\rooted.txt", "rooted.txt"},
      {"/slashed/abs.txt", "slashed/abs.txt"},
      {"a\\..\\..\\b\\mid.txt", "b/mid.txt"},
      {"dots\\..\\..\\..", ""},
  };
  ArchiveWriter w = Begin();
  for (const HostileName& c : cases) w.AddStoredFile(c.stored, c.stored);
  w.AddEnd();
  Run(w);
  for (const HostileName& c : cases)
    if (c.expected[0] != 0) {
      EXPECT_EQ(Read(c.expected), c.stored) << c.stored;
    }
  EXPECT_TRUE(Strays().empty());
}

TEST_F(ExtractorTest, WideDotDotNameDoesNotReachTheParent) {
  ArchiveWriter w = Begin();
  EntrySpec dir;
  dir.name = "x";
  dir.wideName = u"..";
  dir.wideForm = WideNameForm::kCompact;
  dir.flags = kFileDirectory;
  dir.attributes = 0x11;  // read-only folder
  w.AddEntry(dir);
  w.AddEnd();
  // The archive is written first so that only the extraction could touch the parent.
  std::string path = (root_ / "arc.vop").string();
  ASSERT_TRUE(WriteWholeFile(path.c_str(), w.Data()));
  auto before = fs::last_write_time(root_);
  auto perms = fs::status(root_).permissions();
  Run(w);
  EXPECT_EQ(fs::last_write_time(root_), before);
  EXPECT_EQ(fs::status(root_).permissions(), perms);
  EXPECT_TRUE(Strays().empty());
  EXPECT_TRUE(fs::is_directory(root_ / "dest" / "x"));
}

TEST_F(ExtractorTest, FolderEntriesNamingTheDestinationItselfAreDropped) {
  ArchiveWriter w = Begin();
  for (const char* name : {".", "sub\\..", "x\\y\\.."}) {
    EntrySpec dir;
    dir.name = name;
    dir.flags = kFileDirectory;
    dir.attributes = 0x11;  // read-only folder
    w.AddEntry(dir);
  }
  w.AddStoredFile("after.txt", "written");
  w.AddEnd();
  auto perms = fs::status(root_ / "dest").permissions();
  Run(w);
  EXPECT_EQ(fs::status(root_ / "dest").permissions(), perms);
  EXPECT_EQ(Read("after.txt"), "written");
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_TRUE(ui_.errors.empty());
}

// A complete file entry placed in the data area of a folder or volume-label entry: the listing
// steps over it, so extraction must too.
TEST_F(ExtractorTest, EntriesHiddenInTheDataOfAFolderOrLabelAreNotExtracted) {
  ArchiveWriter hidden;
  hidden.AddStoredFile("hidden.txt", "smuggled");
  const ByteVector& bytes = hidden.Data();
  for (bool label : {false, true}) {
    SCOPED_TRACE(label ? "volume label" : "folder");
    ResetDest();
    EntrySpec carrier;
    carrier.name = "carrier";
    carrier.hostSystem = 2;
    if (label) carrier.attributes = 0x08;
    else carrier.flags = kFileDirectory;
    carrier.unpackedSize = bytes.size();
    carrier.dataCrc = ~Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size());
    ArchiveWriter w = Begin();
    w.AddEntry(carrier, bytes.data(), bytes.size());
    w.AddStoredFile("after.txt", "listed");
    w.AddEnd();
    Run(w);
    EXPECT_FALSE(Exists("hidden.txt"));
    EXPECT_EQ(Read("after.txt"), "listed");
  }
}

// Walking many tiny blocks costs about what reading their bytes costs, not system calls per
// block.
TEST_F(ExtractorTest, ManyEmptyBlocksCostFewSystemCalls) {
  const int kBlocks = 20000;
  ArchiveWriter w = Begin();
  for (int i = 0; i < kBlocks; ++i) w.AddStoredFile("", "");
  w.AddStoredFile("last.txt", "end");
  w.AddEnd();
  FileOsCalls saved = FileOs();
  static FileOsCalls real;
  static long calls;
  real = saved;
  calls = 0;
  FileOs().read = [](intptr_t h, void* b, int n, int* done) {
    return ++calls, real.read(h, b, n, done);
  };
  FileOs().seek = [](intptr_t h, int64_t o, int origin) {
    return ++calls, real.seek(h, o, origin);
  };
  FileOs().tell = [](intptr_t h, int64_t* p) { return ++calls, real.tell(h, p); };
  Run(w, 'T');
  FileOs() = saved;
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_LT(calls, kBlocks / 20) << "system calls for " << kBlocks << " blocks";
}

TEST_F(ExtractorTest, ReadOnlyFolderStillTakesItsFiles) {
  ArchiveWriter w = Begin();
  EntrySpec dir;
  dir.name = "ro";
  dir.flags = kFileDirectory;
  dir.attributes = 0x11;
  w.AddEntry(dir);
  w.AddStoredFile("ro\\inside.txt", "kept");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(Read("ro/inside.txt"), "kept");
#ifndef _WIN32
  // Also as root, who could write into it anyway: the folder stays writable for its owner.
  EXPECT_NE(fs::status(root_ / "dest" / "ro").permissions() & fs::perms::owner_write,
            fs::perms::none);
#endif
}

TEST_F(ExtractorTest, ControlCharactersLeaveTheNames) {
  ArchiveWriter w = Begin();
  w.AddStoredFile("evil\x1b]0;title\x07.txt", "narrow");
  EntrySpec wide;
  wide.name = "plain.txt";
  wide.wideName = u"w\x1b[2J\x009b.txt";
  wide.wideForm = WideNameForm::kCompact;
  wide.unpackedSize = 4;
  wide.dataCrc = ~Crc32Update(0xFFFFFFFFu, "wide", 4);
  w.AddEntry(wide, "wide", 4);
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(Read("evil_]0;title_.txt"), "narrow");
  EXPECT_EQ(Read("w_[2J_.txt"), "wide");
  for (const std::string& line : ui_.announced)
    for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << line;
}

#ifndef _WIN32
// Links already in the destination, pointing out of it: whatever the answer to the replace
// question, nothing outside changes; a "yes" replaces the link itself. Both ways of the guard
// run: the POSIX create that refuses a link in the last component, and, through the system-call
// table, a create that follows it as on Windows, where a reparse point (which Wine cannot make)
// must be removed before the file is created.
TEST_F(ExtractorTest, LinksInTheDestinationAreNeverFollowed) {
  struct LinkCase {
    const char* label;
    const char* link;    // made in dest, pointing to target (below the root)
    const char* target;
    bool folderEntry;    // the archive has a folder entry named like the link
    const char* file;    // then this file entry
  };
  const LinkCase cases[] = {
      {"folder link, then a file under it", "d", "outside", true, "d\\f.txt"},
      {"folder link, file only", "d", "outside", false, "d\\f.txt"},
      {"deeper under a folder link", "d", "outside", false, "d\\sub\\f.txt"},
      {"file over a link to a file", "f.txt", "victim.txt", false, "f.txt"},
      {"file over a dangling link", "f.txt", "created.txt", false, "f.txt"},
  };
  const FileOsCalls saved = FileOs();
  static FileOsCalls real;
  real = saved;
  for (bool followingCreate : {false, true}) {
    if (followingCreate) {
      FileOs().create = [](const char* name, const WChar* wideName, bool) {
        return real.create(name, wideName, false);
      };
      FileOs().createRefusesLinks = false;
    }
    for (const char* answers : {"NN", "YY"}) {
      for (const LinkCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", answers " + answers +
                     (followingCreate ? ", a create that follows links" : ""));
        ResetDest();
        fs::remove_all(root_ / "outside");
        fs::remove(root_ / "victim.txt");
        fs::remove(root_ / "created.txt");
        fs::create_directories(root_ / "outside");
        fs::permissions(root_ / "outside", fs::perms::owner_all);
        std::ofstream(root_ / "victim.txt") << "precious";
        fs::create_symlink(root_ / c.target, root_ / "dest" / c.link);
        ui_.replaceAnswers = answers;
        ArchiveWriter w = Begin();
        if (c.folderEntry) {
          EntrySpec dir;
          dir.name = c.link;
          dir.flags = kFileDirectory;
          dir.attributes = 0x11;
          w.AddEntry(dir);
        }
        w.AddStoredFile(c.file, "payload");
        w.AddEnd();
        Run(w);
        EXPECT_TRUE(fs::is_empty(root_ / "outside"));
        EXPECT_EQ(fs::status(root_ / "outside").permissions(), fs::perms::owner_all);
        std::ifstream victim(root_ / "victim.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "precious");
        EXPECT_FALSE(fs::exists(root_ / "created.txt"));
        fs::path link = root_ / "dest" / c.link;
        if (answers[0] == 'Y' && (c.folderEntry || !std::strchr(c.file, '\\'))) {
          // Replaced: a real folder or file stands where the link was.
          EXPECT_FALSE(fs::is_symlink(link));
          EXPECT_EQ(Read(ToNative(c.file)), "payload");
        } else {
          EXPECT_TRUE(fs::is_symlink(link));
          EXPECT_NE(Errors().exitCode, 0);
        }
      }
    }
  }
  FileOs() = saved;
}
#endif

// Entries made on a POSIX system carry their mode: files and folders get its permission bits
// (never setuid, setgid or sticky) less the umask, a folder only after its contents; on
// Windows they become plain files and folders.
TEST_F(ExtractorTest, PosixModesComeBack) {
  struct ModeEntry {
    const char* name;
    uint32_t mode;
    bool folder;
    fs::perms expected;  // with umask 022
  };
  using P = fs::perms;
  const ModeEntry entries[] = {
      {"run.sh", 0100755, false, P(0755)},
      {"plain.txt", 0100644, false, P(0644)},
      {"private.txt", 0100600, false, P(0600)},
      {"setuid", 0104755, false, P(0755)},
      {"readonly.txt", 0100444, false, P(0444)},
      {"mine", 040700, true, P(0700)},
      {"locked", 040555, true, P(0555)},
      {"locked\\inside.txt", 0100640, false, P(0640)},
  };
  ArchiveWriter w = Begin();
  for (const ModeEntry& e : entries) {
    EntrySpec layout;
    layout.name = e.name;
    layout.hostSystem = kHostPosix;
    layout.attributes = e.mode;
    if (e.folder) {
      layout.flags = kFileDirectory;
      w.AddEntry(layout);
    } else {
      layout.unpackedSize = 2;
      layout.dataCrc = ~Crc32Update(0xFFFFFFFFu, "ok", 2);
      w.AddEntry(layout, "ok", 2);
    }
  }
  w.AddEnd();
#ifdef _WIN32
  Run(w);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(Read("locked/inside.txt"), "ok");
  EXPECT_EQ(GetAttributes("readonly.txt") & kAttributeReadOnly, 0u);
#else
  for (unsigned mask : {022u, 077u}) {
    SCOPED_TRACE(mask);
    ResetDest();
    mode_t saved = umask(mask);
    Run(w);
    umask(saved);
    EXPECT_EQ(Errors().exitCode, 0);
    EXPECT_EQ(Read("locked/inside.txt"), "ok");
    for (const ModeEntry& e : entries) {
      fs::perms got = fs::status(root_ / "dest" / ToNative(e.name)).permissions();
      EXPECT_EQ(got, e.expected & ~P(mask)) << e.name;
    }
    fs::permissions(root_ / "dest" / "locked", P(0755));
  }
#endif
}

TEST_F(ExtractorTest, ReservedNamesAreSkippedSilently) {
  ArchiveWriter w = Begin();
  w.AddStoredFile("__VOP_hidden.txt", "no");
  w.AddStoredFile("dir\\__vop_also", "no");
  w.AddStoredFile("kept.txt", "yes");
  w.AddEnd();
  Run(w);
  EXPECT_FALSE(Exists("__VOP_hidden.txt"));
  EXPECT_FALSE(Exists("dir/__vop_also"));
  EXPECT_EQ(Read("kept.txt"), "yes");
  EXPECT_EQ(ui_.announced, std::vector<std::string>{"Extracting kept.txt"});
}

TEST_F(ExtractorTest, BrokenFileIsReportedRemovedAndTheNextStillExtracted) {
  ArchiveWriter w = Begin();
  EntrySpec bad;
  bad.name = "bad.txt";
  bad.unpackedSize = 5;
  bad.dataCrc = 0x12345678;
  w.AddEntry(bad, "hello", 5);
  w.AddStoredFile("good.txt", "fine");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, kExitCrc);
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0], "CRC failed in bad.txt");
  EXPECT_FALSE(Exists("bad.txt"));
  EXPECT_EQ(Read("good.txt"), "fine");
}

TEST_F(ExtractorTest, UnknownMethodIsReportedAndSkipped) {
  ArchiveWriter w = Begin();
  EntrySpec odd;
  odd.name = "odd.bin";
  odd.method = 0x33;
  odd.versionNeeded = 20;
  odd.unpackedSize = 4;
  w.AddEntry(odd, "abcd", 4);
  w.AddStoredFile("after.txt", "ok");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, kExitWarning);
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0], "Unknown method in odd.bin");
  EXPECT_FALSE(Exists("odd.bin"));
  EXPECT_EQ(Read("after.txt"), "ok");
}

TEST_F(ExtractorTest, ArchiveWithoutFilesIsAWarningWithoutMessage) {
  ArchiveWriter w = Begin();
  w.AddComment("just a comment");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, kExitWarning);
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(ExtractorTest, AuthenticityBlockStopsLaterFiles) {
  ArchiveWriter w = Begin();
  w.AddStoredFile("before.txt", "1");
  w.AddAuthenticity();
  w.AddStoredFile("after.txt", "2");
  w.AddEnd();
  Run(w);
  EXPECT_TRUE(Exists("before.txt"));
  EXPECT_FALSE(Exists("after.txt"));
}

TEST_F(ExtractorTest, TestCommandWritesNothingButChecksCrcs) {
  ArchiveWriter w = Begin();
  w.AddStoredFile("a.txt", "aaa");
  EntrySpec bad;
  bad.name = "b.txt";
  bad.unpackedSize = 3;
  bad.dataCrc = 1;
  w.AddEntry(bad, "bbb", 3);
  w.AddDirectory("folder");
  w.AddEnd();
  Run(w, 'T');
  EXPECT_EQ(Errors().exitCode, kExitCrc);
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_FALSE(Exists("b.txt"));
  EXPECT_FALSE(Exists("folder"));
}

// Data that ends before the declared size, with a CRC that matches what is there: the output
// would be padded with zeros up to the size it was given room for.
TEST_F(ExtractorTest, DataShorterThanDeclaredIsDamaged) {
  const std::string text = "the real bytes, fewer than the header says";
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "lz" : "stored");
    ResetDest();
    EntryPacker packer(packed ? PackMethod::kLz : PackMethod::kStore, 3, false, "");
    PackedEntry p = packer.Pack(std::vector<uint8_t>(text.begin(), text.end()));
    EntrySpec e;
    e.name = "short.txt";
    e.method = p.method;
    e.versionNeeded = p.versionNeeded;
    e.unpackedSize = 150000;
    e.dataCrc = p.dataCrc;
    ArchiveWriter w = Begin();
    w.AddEntry(e, p.data.data(), p.data.size());
    w.AddStoredFile("next.txt", "fine");
    w.AddEnd();
    Run(w);
    EXPECT_EQ(Errors().exitCode, kExitCrc);
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_EQ(ui_.errors[0], "CRC failed in short.txt");
    EXPECT_FALSE(Exists("short.txt"));
    EXPECT_EQ(Read("next.txt"), "fine");
  }
}

// A writer that cannot seek back leaves the size open (0xFFFFFFFF). Such an entry is decoded
// to the end of its data or stream and judged by its CRC alone; in a solid stream the entries
// before it keep their declared sizes.
TEST_F(ExtractorTest, EntriesOfUnknownSizeAreJudgedByTheirCrc) {
  struct Case {
    const char* label;
    PackMethod method;
    bool solid;
  };
  const Case cases[] = {{"stored", PackMethod::kStore, false},
                        {"lz", PackMethod::kLz, false},
                        {"ppm", PackMethod::kPpm, false},
                        {"solid lz", PackMethod::kLz, true},
                        {"solid ppm", PackMethod::kPpm, true}};
  const std::string first = "the first entry, of declared size " + std::string(3000, 'f');
  std::string open = "the last entry, its size left open: ";
  for (int i = 0; i < 120; ++i) open += "line " + std::to_string(i % 37) + "\n";
  for (const Case& c : cases) {
    for (bool rightCrc : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (rightCrc ? ", right CRC" : ", wrong CRC"));
      ResetDest();
      EntryPacker packer(c.method, 3, c.solid, "");
      ArchiveWriter w = Begin(c.solid ? kMainSolid : 0);
      AddPacked(w, "first.txt", packer, first);
      PackedEntry p = packer.Pack(std::vector<uint8_t>(open.begin(), open.end()));
      if (c.method != PackMethod::kStore) {
        ASSERT_NE(p.method, kMethodStored);
      }
      EntrySpec e;
      e.name = "open.txt";
      e.flags = p.flags;
      e.method = p.method;
      e.versionNeeded = p.versionNeeded;
      e.unpackedSize = 0xFFFFFFFFu;
      e.dataCrc = rightCrc ? p.dataCrc : ~p.dataCrc;
      w.AddEntry(e, p.data.data(), p.data.size());
      w.AddEnd();
      Run(w);
      EXPECT_EQ(Read("first.txt"), first);
      if (rightCrc) {
        EXPECT_EQ(Errors().exitCode, 0);
        EXPECT_TRUE(ui_.errors.empty());
        EXPECT_EQ(Read("open.txt"), open);
      } else {
        EXPECT_EQ(Errors().exitCode, kExitCrc);
        ASSERT_EQ(ui_.errors.size(), 1u);
        EXPECT_EQ(ui_.errors[0], "CRC failed in open.txt");
        EXPECT_FALSE(Exists("open.txt"));
      }
    }
  }
}

TEST_F(ExtractorTest, StoredDataBeyondTheDeclaredSizeIsDropped) {
  ArchiveWriter w = Begin();
  EntrySpec e;
  e.name = "cut.txt";
  e.unpackedSize = 3;
  e.dataCrc = ~Crc32Update(0xFFFFFFFFu, "abc", 3);
  w.AddEntry(e, "abcdef", 6);
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(Read("cut.txt"), "abc");
}

struct ReplaceCase {
  const char* answers;
  const char* expectedContent;  // of "file.txt" afterwards
  const char* renamedContent;   // of "other.txt" afterwards, or null
};

TEST_F(ExtractorTest, ReplaceQuestionDecides) {
  const ReplaceCase cases[] = {
      {"Y", "new", nullptr},
      {"N", "old", nullptr},
      {"R", "old", "new"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.answers);
    ResetDest();
    fs::create_directories(root_ / "dest" / "docs");
    { std::ofstream(root_ / "dest" / "docs" / "file.txt") << "old"; }
    ui_.replaceAnswers = c.answers;
    ui_.renameTo = "other.txt";
    ArchiveWriter w = Begin();
    w.AddStoredFile("docs\\file.txt", "new");
    w.AddEnd();
    Run(w);
    EXPECT_EQ(Read("docs/file.txt"), c.expectedContent);
    if (c.renamedContent != nullptr) {
      EXPECT_EQ(Read("other.txt"), c.renamedContent);
    }
    EXPECT_TRUE(ui_.errors.empty());
    EXPECT_EQ(Errors().exitCode, std::string(c.answers) == "N" ? kExitWarning : 0);
  }
}

TEST_F(ExtractorTest, CancelAtTheReplaceQuestionEndsTheRun) {
  { std::ofstream(root_ / "dest" / "file.txt") << "old"; }
  ui_.replaceAnswers = "C";
  ArchiveWriter w = Begin();
  w.AddStoredFile("file.txt", "new");
  w.AddStoredFile("later.txt", "x");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(fatalCode_, kExitUserBreak);
  EXPECT_EQ(Read("file.txt"), "old");
  EXPECT_FALSE(Exists("later.txt"));
}

TEST_F(ExtractorTest, DirectoryEntryOverAFileAsksFirst) {
  { std::ofstream(root_ / "dest" / "taken") << "file"; }
  ui_.replaceAnswers = "Y";
  ArchiveWriter w = Begin();
  w.AddDirectory("taken");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(ui_.replaceQuestions.size(), 1u);
  EXPECT_TRUE(fs::is_directory(root_ / "dest" / "taken"));
  EXPECT_EQ(Errors().exitCode, 0);
}

TEST_F(ExtractorTest, DirectoryEntryOverAFileKeptReportsTheFolder) {
  { std::ofstream(root_ / "dest" / "taken") << "file"; }
  ui_.replaceAnswers = "N";
  ArchiveWriter w = Begin();
  w.AddDirectory("taken");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Read("taken"), "file");
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0], "Cannot create folder taken");
  EXPECT_EQ(Errors().exitCode, kExitCreate);
}

// Packed and encrypted entries through the same loop: solid streams with a skipped member, the
// right and a wrong password.
TEST_F(ExtractorTest, SolidStreamDecodesSkippedMembers) {
  EntryPacker packer(PackMethod::kLz, 3, true, "");
  ArchiveWriter w = Begin(kMainSolid);
  const char* names[] = {"a.txt", "__vop_skip.txt", "c.txt"};
  std::string texts[] = {std::string(5000, 'a') + "tail", "hidden hidden hidden", "a tail again"};
  for (int i = 0; i < 3; ++i) AddPacked(w, names[i], packer, texts[i]);
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(Read("a.txt"), texts[0]);
  EXPECT_EQ(Read("c.txt"), texts[2]);
  EXPECT_FALSE(Exists("__vop_skip.txt"));
  EXPECT_EQ(ui_.announced[1], "Skipping __vop_skip.txt");
}

// An entry whose data is an LZ stream made by hand: a filter record, then the block's bytes as
// literals.
void AddFiltered(ArchiveWriter& w, const char* name, const std::vector<uint8_t>& original,
                 const std::vector<uint8_t>& coded, const FilterRecord& record) {
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  s.Sym(lz::kFilterRecord);
  WriteFilterRecord(s.w, record);
  for (uint8_t b : coded) s.Sym(b);
  s.EndOfFile(true);
  std::vector<uint8_t> data = s.Finish();
  EntrySpec e;
  e.name = name;
  e.method = 0x33;
  e.versionNeeded = 29;
  e.unpackedSize = original.size();
  e.dataCrc = ~Crc32Update(0xFFFFFFFFu, original.data(), original.size());
  w.AddEntry(e, data.data(), data.size());
}

// IA-64 bundles with branch slots, and their targets made absolute (the filter's inverse).
void Ia64Sample(std::vector<uint8_t>& original, std::vector<uint8_t>& coded) {
  std::mt19937 rng(31);
  original.resize(16 * 400);
  for (auto& b : original) b = static_cast<uint8_t>(rng());
  coded = original;
  static const uint8_t kSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  auto field = [](std::vector<uint8_t>& v, size_t at, uint32_t bit, uint32_t width,
                  const uint32_t* set) {
    uint32_t word = Load32(&v[at + bit / 8]);
    uint32_t mask = ((1u << width) - 1) << (bit % 8);
    if (set != nullptr)
      Store32(&v[at + bit / 8], (word & ~mask) | ((*set << (bit % 8)) & mask));
    return (word & mask) >> (bit % 8);
  };
  for (size_t p = 0, bundle = 0; p + 21 < original.size(); p += 16, bundle++) {
    original[p] = static_cast<uint8_t>(0x10 + bundle % 16);
    coded[p] = original[p];
    for (uint32_t s = 0; s < 3; s++) {
      if (!(kSlots[bundle % 16] & (1u << s))) continue;
      uint32_t five = 5, start = 5 + 41 * s;
      field(original, p, start + 37, 4, &five);
      field(coded, p, start + 37, 4, &five);
      uint32_t target = field(original, p, start + 13, 20, nullptr);
      uint32_t absolute = (target + static_cast<uint32_t>(bundle)) & 0xFFFFF;
      field(coded, p, start + 13, 20, &absolute);
    }
  }
}

// Entries filtered by each standard filter and by a program of our own, each in its own
// stream, extracted byte for byte (natively and, in the Windows test run, under Wine).
TEST_F(ExtractorTest, EveryStandardFilterAndAProgramOfOurOwn) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* name;
    StandardFilter type;
    Bytes original, coded;
    FilterRegisters regs;
  };
  std::vector<Case> cases;
  Bytes code = sample::X86Like(30000, 11);
  for (bool jumps : {false, true}) {
    Bytes coded = code;
    ASSERT_TRUE(EncodeCalls(coded.data(), 30000, 0, jumps));
    StandardFilter t = jumps ? StandardFilter::kE8E9CallJump : StandardFilter::kE8Call;
    cases.push_back({jumps ? "e8e9.bin" : "e8.bin", t, code, coded, RecordRegisters(t, 30000, 0)});
  }
  Case ia64{"ia64.bin", StandardFilter::kIa64Branch, {}, {}, {}};
  Ia64Sample(ia64.original, ia64.coded);
  cases.push_back(ia64);
  Bytes table = sample::Table(2000, 8, 12);
  Bytes delta(table.size());
  EncodeDelta(table.data(), delta.data(), 16000, 8);
  cases.push_back({"delta.bin", StandardFilter::kDelta, table, delta,
                   RecordRegisters(StandardFilter::kDelta, 16000, 8)});
  Bytes image = sample::Bmp(100, 40, 24, 13);
  image.erase(image.begin(), image.begin() + 54);
  Bytes rgb(image.size());
  EncodeRgb(image.data(), rgb.data(), 12000, 300, 0);
  cases.push_back({"rgb.bin", StandardFilter::kRgbImage, image, rgb,
                   RecordRegisters(StandardFilter::kRgbImage, 12000, 0, 300, 0)});
  Bytes sound = sample::Wav(20000, 1, 8, 14, 0.05, 0);
  Bytes audio(sound.size());
  EncodeAudio(sound.data(), audio.data(), static_cast<uint32_t>(sound.size()), 1);
  cases.push_back({"audio.bin", StandardFilter::kAudio, sound, audio,
                   RecordRegisters(StandardFilter::kAudio, static_cast<uint32_t>(sound.size()), 1)});
  std::string text = "Hello World: A B C, escape \x02 stays";
  Bytes upper(text.begin(), text.end()), escaped;
  for (uint8_t b : upper) {
    if ((b >= 'A' && b <= 'Z') || b == 2) escaped.push_back(2);
    escaped.push_back(b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b);
  }
  upper.push_back(2);
  escaped.push_back(2);
  escaped.push_back(2);
  cases.push_back({"upper.txt", StandardFilter::kUpperCase, upper, escaped,
                   RecordRegisters(StandardFilter::kUpperCase,
                                   static_cast<uint32_t>(escaped.size()), 0)});

  ArchiveWriter w = Begin();
  for (const Case& c : cases) {
    FilterRecord r;
    r.code = &StandardFilterCode(c.type);
    r.blockLength = static_cast<uint32_t>(c.coded.size());
    r.registers = c.regs;
    AddFiltered(w, c.name, c.original, c.coded, r);
  }
  // Our own program: adds R0 to every byte of the block.
  Bytes add = BuildFilterCode(
      "sub r1, r1\nloop: cmp r1, r4\njae @end\nadd.b [r1], r0\ninc r1\njmp loop\n", {});
  Bytes plain = sample::Table(500, 4, 15), shifted = plain;
  for (auto& b : shifted) b = static_cast<uint8_t>(b - 7);
  FilterRecord own;
  own.code = &add;
  own.blockLength = static_cast<uint32_t>(shifted.size());
  own.registers.mask = 1;
  own.registers.values[0] = 7;
  AddFiltered(w, "own.bin", plain, shifted, own);
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, 0);
  for (const Case& c : cases)
    EXPECT_EQ(Read(c.name), std::string(c.original.begin(), c.original.end())) << c.name;
  EXPECT_EQ(Read("own.bin"), std::string(plain.begin(), plain.end()));
}

// A flood of filter runs on a few bytes: the decoder gives up on it, and it is reported like
// any damaged file, also when its size was left open and its CRC is that of the one byte the
// decoder wrote before it stopped.
TEST_F(ExtractorTest, FilterFloodIsDamaged) {
  const std::vector<uint8_t> data = FilterFloodStream(8);
  const struct {
    const char* label;
    uint64_t size;
    std::vector<uint8_t> crcOf;
  } cases[] = {{"declared size, CRC of the whole output", 9, std::vector<uint8_t>(9, 'a')},
               {"size left open, CRC of what comes out", 0xFFFFFFFFu, {'a'}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetDest();
    ArchiveWriter w = Begin();
    EntrySpec e;
    e.name = "flood.bin";
    e.method = 0x33;
    e.versionNeeded = 29;
    e.unpackedSize = c.size;
    e.dataCrc = ~Crc32Update(0xFFFFFFFFu, c.crcOf.data(), c.crcOf.size());
    w.AddEntry(e, data.data(), data.size());
    w.AddStoredFile("after.txt", "ok");
    w.AddEnd();
    Run(w);
    EXPECT_EQ(Errors().exitCode, kExitCrc);
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_EQ(ui_.errors[0], "CRC failed in flood.bin");
    EXPECT_FALSE(Exists("flood.bin"));
    EXPECT_EQ(Read("after.txt"), "ok");
  }
}

struct PasswordCase {
  int cryptVersion;
  const char* given;
  int exitCode;
};

TEST_F(ExtractorTest, EncryptedEntriesNeedTheRightPassword) {
  const PasswordCase cases[] = {{29, "secret", 0}, {36, "secret", 0}, {29, "wrong", kExitCrc},
                                {36, "wrong", kExitCrc}};
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.cryptVersion) + c.given);
    ResetDest();
    EntryPacker packer(PackMethod::kLz, 2, false, "secret", c.cryptVersion);
    std::string text = "confidential " + std::string(100, 'z');
    ArchiveWriter w = Begin();
    AddPacked(w, "secret.txt", packer, text);
    w.AddEnd();
    Run(w, 'X', c.given);
    EXPECT_EQ(Errors().exitCode, c.exitCode);
    if (c.exitCode == 0) {
      EXPECT_EQ(Read("secret.txt"), text);
    } else {
      ASSERT_EQ(ui_.errors.size(), 1u);
      EXPECT_EQ(ui_.errors[0], "CRC failed in the encrypted file secret.txt (wrong password ?)");
      EXPECT_FALSE(Exists("secret.txt"));
    }
  }
}

TEST_F(ExtractorTest, CancelledPasswordPromptStopsWithWrongPasswordLine) {
  EntryPacker packer(PackMethod::kStore, 1, false, "pw");
  ArchiveWriter w = Begin();
  AddPacked(w, "locked.txt", packer, "data");
  w.AddEnd();
  ui_.password = "";
  Run(w);
  EXPECT_EQ(ui_.passwordQuestions, 1);
  EXPECT_EQ(ui_.errorLines, 2);  // one counted without text, then the line
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0], "Wrong password for locked.txt");
  EXPECT_FALSE(Exists("locked.txt"));
}

}  // namespace

namespace {

// Streams and security descriptors exist only on Windows; elsewhere the sub-blocks are skipped.
TEST_F(ExtractorTest, StreamSubBlockFollowsItsFile) {
  ArchiveWriter w = Begin();
  w.AddStoredFile("host.txt", "host data");
  std::string text = "stream data";
  w.AddStream(u":ads", ByteVector(text.begin(), text.end()));
  w.AddStoredFile("next.txt", "next");
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(Read("host.txt"), "host data");
  EXPECT_EQ(Read("next.txt"), "next");
#ifdef _WIN32
  // Wine has no alternate streams: it writes a plain file of that literal name, so under Wine
  // this shows which name the stream goes to (the host's name, then the stored stream name)
  // and that its data arrive whole, not that the file system took a stream. On Windows the
  // same read opens the stream.
  EXPECT_EQ(Read("host.txt:ads"), "stream data");
#else
  EXPECT_FALSE(Exists("host.txt:ads"));
#endif
}

// The stored stream name decides where the data go: only a plain name after the host's own
// name is written; any other is damaged data (exit code 3), skipped without writing anything.
// Under Wine a written stream is a plain file "host:name" (see above); on POSIX streams are
// skipped silently whatever their name.
TEST_F(ExtractorTest, StreamNamesDecideWhatIsWritten) {
  struct Case {
    const char* label;
    const char* host;
    std::u16string stream;
    const char* written;  // the name the stream's data go to on Windows; null: nothing
  };
  const Case cases[] = {
      {"plain", "host.txt", u":ads", "host.txt:ads"},
      {"plain with its type", "host.txt", u":ads:$DATA", "host.txt:ads:$DATA"},
      {"climbs out", "host.txt", u":\\..\\..\\out.txt", nullptr},
      {"slash", "host.txt", u":x/../../out.txt", nullptr},
      {"a drive", "host.txt", u":C:\\out.txt", nullptr},
      {"type without $", "host.txt", u":a:b", nullptr},
      {"dots only", "host.txt", u":..", nullptr},
      {"no colon", "host.txt", u"out.txt", nullptr},
      {"empty", "host.txt", u"", nullptr},
      {"too long", "host.txt", u":" + std::u16string(1100, u'x'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetDest();
    ArchiveWriter w = Begin();
    w.AddStoredFile(c.host, "host data");
    w.AddStream(c.stream, ByteVector{'s', 't', 'm'});
    w.AddStoredFile("next.txt", "next");
    w.AddEnd();
    Run(w);
    EXPECT_EQ(Read(c.host), "host data");
    EXPECT_EQ(Read("next.txt"), "next");  // extraction goes on
    EXPECT_TRUE(Strays().empty());
    // Wine shows a name holding ':' in a listing by a mangled short name: the written stream
    // is looked for by its name, and the listing only counted.
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(root_ / "dest"))
      made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = {c.host, "next.txt"};
    std::sort(expected.begin(), expected.end());
#ifdef _WIN32
    EXPECT_EQ(Errors().exitCode, c.written ? 0 : kExitCrc);
    if (c.written) {
      EXPECT_EQ(Read(c.written), "stm");
      EXPECT_EQ(made.size(), 3u);
      continue;
    }
#else
    EXPECT_EQ(Errors().exitCode, 0);
#endif
    EXPECT_EQ(made, expected);
  }
}

// Security descriptors are handed to the system as stored, cut short or with offsets past their
// end: the process survives, the file is kept and the extraction goes on; a descriptor the
// system refuses raises the exit code to 1 (warning), never more. Wine takes most of these
// without complaint (only the wrapping offset is refused there), so under Wine this shows the
// path runs and ends well, not which descriptors Windows refuses. Elsewhere than on Windows the
// sub-blocks are skipped.
TEST_F(ExtractorTest, BrokenSecurityDescriptorsKeepTheFile) {
  // Self-relative: revision 1, control SE_SELF_RELATIVE, owner at 20 and group at 32, both
  // S-1-1-0, no access lists.
  const ByteVector sid = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  ByteVector good = {1, 0, 0x00, 0x80, 20, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  good.insert(good.end(), sid.begin(), sid.end());
  good.insert(good.end(), sid.begin(), sid.end());
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    ByteVector d = good;
    std::copy(bytes.begin(), bytes.end(), d.begin() + at);
    return d;
  };
  struct Case {
    const char* label;
    ByteVector descriptor;
    bool refusedByWine;  // Windows refuses them all
  };
  const Case cases[] = {
      {"cut inside the header", ByteVector(good.begin(), good.begin() + 12), false},
      {"cut inside the owner", ByteVector(good.begin(), good.begin() + 26), false},
      {"owner past the end", with(4, {0x00, 0x01, 0, 0}), false},
      {"owner offset wraps", with(4, {0xF8, 0xFF, 0xFF, 0xFF}), true},
      {"access list present, past the end", with(2, {0x04, 0x80}), false},
      {"owner claims 15 sub-authorities", with(21, {15}), false},
  };
  restoreSecurity_ = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetDest();
    fatalCode_ = -1;
    ArchiveWriter w = Begin();
    w.AddStoredFile("kept.txt", "kept data");
    w.AddAcl(c.descriptor);
    w.AddStoredFile("next.txt", "next");
    w.AddEnd();
    Run(w);
    EXPECT_EQ(fatalCode_, -1);
    EXPECT_EQ(Read("kept.txt"), "kept data");
    EXPECT_EQ(Read("next.txt"), "next");
#ifdef _WIN32
    if (c.refusedByWine) {
      EXPECT_EQ(Errors().exitCode, kExitWarning);
    }
    EXPECT_LE(Errors().exitCode, kExitWarning);
#else
    EXPECT_EQ(Errors().exitCode, 0);
#endif
  }
}

TEST_F(ExtractorTest, StreamOfABrokenFileIsNotApplied) {
  ArchiveWriter w = Begin();
  EntrySpec bad;
  bad.name = "host.txt";
  bad.unpackedSize = 4;
  bad.dataCrc = 7;
  w.AddEntry(bad, "data", 4);
  std::string text = "stream";
  w.AddStream(u":ads", ByteVector(text.begin(), text.end()));
  w.AddEnd();
  Run(w);
  EXPECT_EQ(Errors().exitCode, kExitCrc);
  EXPECT_FALSE(Exists("host.txt"));
  EXPECT_FALSE(Exists("host.txt:ads"));
}

}  // namespace

namespace {

TEST_F(ExtractorTest, PasswordIsAskedOncePerRun) {
  EntryPacker packer(PackMethod::kLz, 1, false, "pw");
  ArchiveWriter w = Begin();
  AddPacked(w, "one.txt", packer, "first secret");
  AddPacked(w, "two.txt", packer, "second secret");
  w.AddEnd();
  ui_.password = "pw";
  Run(w);
  EXPECT_EQ(ui_.passwordQuestions, 1);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(Read("one.txt"), "first secret");
  EXPECT_EQ(Read("two.txt"), "second secret");
}

}  // namespace

namespace {

// A prompt that, like the real ones, ends the active run when it is cancelled.
TEST_F(ExtractorTest, CancelledPromptStillShowsTheWrongPasswordLine) {
  struct CancellingInterface : CaptureInterface {
    bool IsRunActive() override { return active; }
    bool AskPassword(const char*, Password& password) override {
      active = false;
      password.Clear();
      return false;
    }
    bool active = true;
  } ui;
  EntryPacker packer(PackMethod::kStore, 1, false, "pw");
  ArchiveWriter w = Begin();
  AddPacked(w, "locked.txt", packer, "data");
  w.AddEnd();
  Run(w);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0], "Wrong password for locked.txt");
  EXPECT_EQ(ui.errorLines, 2);
}

}  // namespace
