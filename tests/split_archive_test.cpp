// Archives written in volumes by our writer and read back through the extraction loop and the
// listing: round trips of every kind of data across volumes, both naming schemes, an installer
// as the first volume, and the ways a set of volumes breaks (a missing volume, a name typed at
// the prompt, a foreign file, a damaged piece, volumes out of order). Each test works in a fresh
// folder; "dest" inside it is the current folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "archive/format.h"
#include "driver/sfx_contents.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "pack/archive_output.h"
#include "pack/entry_packer.h"
#include "pack/file_entry.h"
#include "pack/volume_set.h"
#include "platform/file.h"
#include "report/error_reporter.h"
#include "tests/support/capture_ui.h"
#include "tests/support/test_temp_folder.h"
#include "tools/archive_listing.h"

namespace fs = std::filesystem;

namespace {

struct Source {
  std::string name;
  std::string data;
};

int Occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Listing lines whose last column is the name.
int LinesNaming(const std::vector<std::string>& lines, const std::string& name) {
  std::string tail = "  " + name;
  int n = 0;
  for (const std::string& line : lines)
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      ++n;
  return n;
}

std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, 0);
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// Text made of a few words: the LZ stream of it still spans several small volumes.
std::string Words(size_t size, unsigned seed) {
  static const char* const kWords[] = {"volume ", "piece ", "header ", "split ",
                                       "archive\n", "data ", "next ", "crc "};
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) s += kWords[random() % 8];
  s.resize(size);
  return s;
}

// Small files first and last (they share volumes), one incompressible file large enough for
// five volumes and a compressible one, and an empty one.
std::vector<Source> SampleSources() {
  return {{"s1.txt", "first small file\n"},
          {"s2.txt", "second small file\n"},
          {"big.bin", Noise(5000, 1)},
          {"text.txt", Words(40000, 2)},
          {"s3.txt", "third small file\n"},
          {"s4.txt", "fourth small file\n"},
          {"empty.txt", ""}};
}

struct PackSetup {
  PackMethod method = PackMethod::kStore;
  bool solid = false;
  const char* password = "";
  bool encryptHeaders = false;
  bool oldNames = false;
  uint64_t volumeSize = 1200;
  std::string stub;             // bytes before the first volume's archive (an installer)
  const char* name = "arc.vop";  // as given to the archiver
};

class SplitArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = folder_.Path();
    std::replace(path.begin(), path.end(), '\\', static_cast<char>(fs::path::preferred_separator));
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    root_ = fs::path(path);
    fs::create_directories(root_ / "dest");
    fs::create_directories(root_ / "src");
    saved_ = fs::current_path();
    fs::current_path(root_ / "dest");
    Errors().Reset();
  }
  void TearDown() override {
    fs::current_path(saved_);
    Errors().Reset();
  }

  std::string At(const std::string& name) const { return (root_ / name).string(); }

  // Packs sources into volumes as vop a does; returns the first volume's path and fills
  // volumes_ with every volume's path.
  std::string Pack(const PackSetup& setup, const std::vector<Source>& sources) {
    bool newNumbering = !setup.oldNames;
    std::string first = FirstVolumeName(At(setup.name).c_str(), newNumbering, !setup.stub.empty());
    VolumeSet volumes(first.c_str(), newNumbering);
    EXPECT_TRUE(volumes.CreateFirst());
    if (!setup.stub.empty())
      volumes.Current().Write(setup.stub.data(), static_cast<int>(setup.stub.size()));
    EntryPacker packer(setup.method, 3, setup.solid, setup.password);
    {
      ArchiveOutput out(volumes, setup.volumeSize);
      MainSpec main;
      if (setup.solid) main.flags |= kMainSolid;
      if (setup.encryptHeaders) {
        main.flags |= kMainEncryptedHeaders | kMainCryptVersion;
        main.cryptVersion = 36;
        out.SetHeaderEncryptor(packer.HeaderEncryptorFor(36));
      }
      out.AddMainHeader(main);
      for (const Source& s : sources) {
        std::string path = At("src/" + s.name);
        std::ofstream(path, std::ios::binary) << s.data;
        File file;
        EXPECT_TRUE(file.Open(path.c_str()));
        EntrySpec e;
        e.name = s.name;
        PackFileEntry(file, e, packer, out);
      }
      out.AddEnd();
    }
    EXPECT_TRUE(volumes.Finish());
    volumes_ = volumes.Names();
    return first;
  }

  // Extracts (or tests) the set from its first volume; the exit code, fatal or recorded.
  int Extract(const std::string& first, char command = 'X', const char* password = "") {
    ExtractOptions options;
    options.command = command;
    options.fileMasks.Add("*");
    options.archiveNames.Add(first.c_str());
    options.password.Set(password);
    try {
      Extractor extractor;
      extractor.RunExtraction(options);
    } catch (const ProcessExit& e) {
      return e.code;
    }
    return Errors().exitCode;
  }

  std::string Extracted(const std::string& name) {
    std::ifstream in(root_ / "dest" / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) { return fs::exists(root_ / "dest" / name); }

  // Whatever was extracted is whole: a file either matches its source or is not there.
  void ExpectNothingBroken(const std::vector<Source>& sources) {
    for (const Source& s : sources) {
      if (!Exists(s.name)) continue;
      EXPECT_EQ(Extracted(s.name), s.data) << s.name;
    }
  }

  bool AnyError(const std::string& text) const {
    for (const std::string& e : ui_.errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }

  static void Rewrite(const std::string& path, size_t offset, char value) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.put(value);
  }

  TempFolder folder_;
  fs::path root_;
  fs::path saved_;
  CaptureInterface ui_;
  std::vector<std::string> volumes_;
};

struct RoundTripCase {
  const char* label;
  PackSetup setup;
  const char* secondVolume;  // the name the second volume gets
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }

PackSetup Setup(PackMethod method, bool solid, const char* password, bool encryptHeaders,
                bool oldNames, const char* stub = "") {
  PackSetup s;
  s.method = method;
  s.solid = solid;
  s.password = password;
  s.encryptHeaders = encryptHeaders;
  s.oldNames = oldNames;
  s.stub = stub;
  if (s.stub.size() > 0) s.name = "setup.exe";
  return s;
}

class SplitRoundTrip : public SplitArchiveTest,
                       public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SplitRoundTrip, ExtractsEveryFileAndListsTheSet) {
  const RoundTripCase& c = GetParam();
  std::vector<Source> sources = SampleSources();
  std::string first = Pack(c.setup, sources);
  ASSERT_GE(volumes_.size(), 5u);
  EXPECT_EQ(fs::path(volumes_[1]).filename().string(), c.secondVolume);
  for (size_t i = 0; i < volumes_.size(); ++i) {
    uint64_t limit = c.setup.volumeSize + (i == 0 ? c.setup.stub.size() : 0);
    EXPECT_LE(fs::file_size(volumes_[i]), limit) << volumes_[i];
  }

  EXPECT_EQ(Extract(first, 'T', c.setup.password), 0) << ::testing::PrintToString(ui_.errors);
  EXPECT_EQ(Extract(first, 'X', c.setup.password), 0) << ::testing::PrintToString(ui_.errors);
  for (const Source& s : sources) EXPECT_EQ(Extracted(s.name), s.data) << s.name;
  // Every piece's packed CRC held too.
  EXPECT_TRUE(ui_.errors.empty()) << ::testing::PrintToString(ui_.errors);

  // The listing walks every volume: a split entry shows once per piece but counts once.
  ui_.lines.clear();
  Password password(c.setup.password);
  ListTotals totals;
  ASSERT_EQ(ListArchive(first.c_str(), &password, &totals), ListResult::kListed);
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_EQ(totals.files, static_cast<int>(sources.size()));
  uint64_t unpacked = 0;
  for (const Source& s : sources) unpacked += s.data.size();
  EXPECT_EQ(totals.unpacked, unpacked);
  int bigPieces = 0, entriesInFirst = 0;
  bool inFirst = true;
  for (const std::string& line : ui_.lines) {
    if (line.find("Extracting from") == 0) inFirst = false;
    if (line.find("  big.bin") != std::string::npos) ++bigPieces;
    if (inFirst && line.find(".txt") != std::string::npos) ++entriesInFirst;
  }
  EXPECT_GE(bigPieces, 3) << "one entry spans three volumes or more";
  EXPECT_GE(entriesInFirst, 2) << "several entries share a volume";

  // The JSON listing walks the same set: an object for each piece the table shows, and the
  // same totals.
  ListOptions json;
  json.style = ListStyle::kJson;
  json.password = &password;
  ListTotals jsonTotals;
  testing::internal::CaptureStdout();
  ListResult listed = ListArchive(first.c_str(), json, &jsonTotals);
  std::string objects = testing::internal::GetCapturedStdout();
  ASSERT_EQ(listed, ListResult::kListed);
  EXPECT_EQ(jsonTotals.files, totals.files);
  EXPECT_EQ(jsonTotals.unpacked, totals.unpacked);
  EXPECT_EQ(jsonTotals.packed, totals.packed);
  for (const Source& s : sources) {
    EXPECT_EQ(Occurrences(objects, "\"name\": \"" + s.name + "\""),
              LinesNaming(ui_.lines, s.name))
        << s.name;
  }

  // So does the installer's --list, each entry once.
  ui_.lines.clear();
  ui_.password = c.setup.password;
  EXPECT_EQ(ListInstallerContents(first.c_str()), 0);
  for (const Source& s : sources) EXPECT_EQ(LinesNaming(ui_.lines, s.name), 1) << s.name;
  ASSERT_FALSE(ui_.lines.empty());
  EXPECT_EQ(ui_.lines.back().rfind(std::to_string(sources.size()) + " files, 0 folders", 0), 0u)
      << ui_.lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, SplitRoundTrip,
    ::testing::Values(
        RoundTripCase{"stored", Setup(PackMethod::kStore, false, "", false, false),
                      "arc.part2.vop"},
        RoundTripCase{"lz", Setup(PackMethod::kLz, false, "", false, false), "arc.part2.vop"},
        RoundTripCase{"lz_solid_old_names", Setup(PackMethod::kLz, true, "", false, true),
                      "arc.v00"},
        RoundTripCase{"lz_encrypted", Setup(PackMethod::kLz, false, "pw", false, false),
                      "arc.part2.vop"},
        RoundTripCase{"stored_encrypted_headers_old_names",
                      Setup(PackMethod::kStore, false, "pw", true, true), "arc.v00"},
        RoundTripCase{"installer_first", Setup(PackMethod::kLz, false, "", false, false,
                                               "MZ stub of a self-extractor"),
                      "setup.part2.vop"},
        RoundTripCase{"installer_first_old_names",
                      Setup(PackMethod::kStore, false, "", false, true, "MZ stub"),
                      "setup.v00"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.label; });

TEST_F(SplitArchiveTest, MissingVolumeCancelledStopsWithTheEntryUnwritten) {
  std::vector<Source> sources = SampleSources();
  std::string first = Pack(PackSetup(), sources);
  ASSERT_GE(volumes_.size(), 5u);
  fs::remove(volumes_[2]);  // in the middle of big.bin
  EXPECT_EQ(Extract(first), kExitCrc);
  ASSERT_EQ(ui_.volumeQuestions.size(), 1u);
  EXPECT_EQ(ui_.volumeQuestions[0], volumes_[2]);
  EXPECT_TRUE(AnyError("The required volume is absent"));
  EXPECT_TRUE(AnyError("CRC failed in big.bin"));
  EXPECT_FALSE(Exists("big.bin"));
  EXPECT_FALSE(Exists("s3.txt"));  // the extraction ends there
  EXPECT_TRUE(Exists("s1.txt"));
  ExpectNothingBroken(sources);
}

TEST_F(SplitArchiveTest, MissingVolumeAtTheEndBlockIsAWarning) {
  // Volumes big enough that the second starts with a whole entry.
  PackSetup setup;
  setup.volumeSize = 60000;
  std::vector<Source> sources = {{"a.bin", Noise(59900, 3)}, {"b.bin", Noise(20000, 4)}};
  std::string first = Pack(setup, sources);
  ASSERT_EQ(volumes_.size(), 2u);
  fs::remove(volumes_[1]);
  EXPECT_EQ(Extract(first), kExitWarning);
  EXPECT_TRUE(AnyError("The required volume is absent"));
  EXPECT_EQ(Extracted("a.bin"), sources[0].data);
}

TEST_F(SplitArchiveTest, NameTypedAtThePromptIsTriedAndAskedAgainWhenWrong) {
  std::vector<Source> sources = SampleSources();
  std::string first = Pack(PackSetup(), sources);
  std::string moved = At("moved.vop");
  fs::rename(volumes_.back(), moved);
  ui_.volumeAnswers = {At("wrong.vop"), moved};
  EXPECT_EQ(Extract(first), 0) << ::testing::PrintToString(ui_.errors);
  std::vector<std::string> asked = {volumes_.back(), At("wrong.vop")};
  EXPECT_EQ(ui_.volumeQuestions, asked);
  for (const Source& s : sources) EXPECT_EQ(Extracted(s.name), s.data) << s.name;
}

TEST_F(SplitArchiveTest, NewNumberingFallsBackToTheOlderNameOnce) {
  PackSetup setup;
  setup.volumeSize = 60000;
  std::vector<Source> sources = {{"a.bin", Noise(70000, 5)}};
  std::string first = Pack(setup, sources);
  ASSERT_EQ(volumes_.size(), 2u);
  fs::rename(volumes_[1], At("arc.part1.v00"));
  EXPECT_EQ(Extract(first), 0);
  EXPECT_TRUE(ui_.volumeQuestions.empty());
  EXPECT_NE(ui_.Text().find("Extracting from arc.part1.v00"), std::string::npos) << ui_.Text();
  EXPECT_EQ(Extracted("a.bin"), sources[0].data);
}

TEST_F(SplitArchiveTest, ForeignVolumeEndsTheRunWithoutThePartialFile) {
  std::vector<Source> sources = SampleSources();
  std::string first = Pack(PackSetup(), sources);
  std::ofstream(volumes_[2], std::ios::binary | std::ios::trunc) << Noise(1000, 6);
  EXPECT_EQ(Extract(first), kExitFatal);
  EXPECT_TRUE(AnyError("The archive is either in unknown format or damaged"));
  EXPECT_FALSE(Exists("big.bin"));
  ExpectNothingBroken(sources);
}

TEST_F(SplitArchiveTest, DamagedPieceFailsItsPackedCrcAndTheEntryItsCrc) {
  std::vector<Source> sources = SampleSources();
  std::string first = Pack(PackSetup(), sources);
  // A data byte of the piece in the third volume (its end block is the last 9 bytes).
  size_t size = static_cast<size_t>(fs::file_size(volumes_[2]));
  Rewrite(volumes_[2], size - 20, 'X');
  EXPECT_EQ(Extract(first), kExitCrc);
  EXPECT_TRUE(AnyError("Packed data CRC failed in big.bin"));
  EXPECT_TRUE(AnyError("CRC failed in big.bin"));
  EXPECT_FALSE(Exists("big.bin"));
  // The extraction goes on after the damaged entry.
  EXPECT_EQ(Extracted("s4.txt"), "fourth small file\n");
  ExpectNothingBroken(sources);
}

TEST_F(SplitArchiveTest, TruncatedVolumeLeavesNoBrokenFile) {
  // Cut inside the piece's data, inside its header, and right after the main header.
  for (size_t keep : {600u, 40u, 20u}) {
    SCOPED_TRACE(keep);
    std::vector<Source> sources = SampleSources();
    std::string first = Pack(PackSetup(), sources);
    fs::resize_file(volumes_[2], keep);
    int code = Extract(first);
    EXPECT_TRUE(code == kExitCrc || code == kExitFatal) << code;
    EXPECT_FALSE(Exists("big.bin"));
    ExpectNothingBroken(sources);
    fs::current_path(root_);
    fs::remove_all(root_ / "dest");
    fs::create_directories(root_ / "dest");
    fs::current_path(root_ / "dest");
    Errors().Reset();
  }
}

TEST_F(SplitArchiveTest, VolumesOutOfOrderLeaveNoBrokenFile) {
  std::vector<Source> sources = SampleSources();
  std::string first = Pack(PackSetup(), sources);
  fs::rename(volumes_[2], At("swap"));
  fs::rename(volumes_[3], volumes_[2]);
  fs::rename(At("swap"), volumes_[3]);
  // Each piece is whole, so only the entry's own CRC tells.
  EXPECT_EQ(Extract(first), kExitCrc);
  EXPECT_TRUE(AnyError("CRC failed in big.bin")) << ::testing::PrintToString(ui_.errors);
  EXPECT_FALSE(Exists("big.bin"));
  ExpectNothingBroken(sources);
}

TEST_F(SplitArchiveTest, VolumeTooSmallForAHeaderEndsTheRunAndLeavesNoVolume) {
  PackSetup setup;
  setup.volumeSize = 60;  // room for the opening blocks, not for a header with a long name
  std::vector<Source> sources = {{"a.txt", "x"}, {std::string(60, 'n') + ".txt", "y"}};
  int code = 0;
  try {
    Pack(setup, sources);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, kExitFatal);
  EXPECT_FALSE(fs::exists(At("arc.part1.vop")));
  EXPECT_FALSE(fs::exists(At("arc.part2.vop")));
  EXPECT_TRUE(AnyError("too small"));
}

}  // namespace
