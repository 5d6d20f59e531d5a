/*
 * Tests the File class: create, open, read, write, seek, length, read-ahead, retrying failed
 * writes, closing, the shared close-all table, device detection and wide names. Failures are
 * injected by replacing entries in the FileOs() call table, and a FileOsOverride restores the
 * whole table when the test leaves its scope. Each fixture test runs in a temporary folder with a
 * ScriptedUi installed, and the error state is reset before and after. Fatal paths are observed as
 * a thrown ProcessExit carrying the exit code.
 */
#ifdef _WIN32
#include <windows.h>  // before charset.h, which undoes two of its old macros
#endif

#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/file_os.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "report/error_reporter.h"
#include "report/user_interface.h"
#include "tests/support/test_temp_folder.h"

namespace {

// Puts the system call table back when a test that replaced entries ends.
class FileOsOverride {
 public:
  // The constructor copies the entire table and the destructor assigns it back, so the object must
  // be declared before any entry is replaced. Real() gives the unmodified calls, so a replacement
  // can forward to them.
  FileOsOverride() : saved_(FileOs()) {}
  ~FileOsOverride() { FileOs() = saved_; }
  const FileOsCalls& Real() const { return saved_; }

 private:
  FileOsCalls saved_;
};

// Answers the write-retry question from a script and counts the questions.
class ScriptedUi : public UserInterface {
 public:
  // Answers are consumed in order. Once they run out, every further question gets false but is
  // still counted, so asked always equals the number of questions.
  std::vector<bool> answers;
  int asked = 0;
  void LogLine(const char*) override {}
  // Error lines are kept so tests can compare the exact message text.
  void LogErrorLine(const char* text) override { lines.push_back(text); }
  bool AnnounceFile(const char*, bool) override { return true; }
  void ShowProgress(int) override {}
  bool IsRunActive() override { return true; }
  void RequestCancel() override {}
  void DispatchOneMessage() override {}
  // For example, with answers {true} the first question returns true and sets asked to 1; a second
  // returns false and sets asked to 2.
  bool AskRetry(const char*, const char*) override {
    return asked < static_cast<int>(answers.size()) ? answers[asked++] : (++asked, false);
  }
  char AskReplace(char*, size_t, uint32_t, uint32_t) override { return 'N'; }
  bool AskPassword(const char*, Password&) override { return false; }
  int AskNextVolume(char*, size_t) override { return 0; }
  void FatalStop() override {}
  std::vector<std::string> lines;
};

class FileTest : public ::testing::Test {
 protected:
  // An ASSERT here stops the test when the temporary folder could not be made. Resetting the
  // errors keeps an exit code from an earlier test from leaking into this one.
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    Errors().Reset();
    SetUserInterface(&ui_);
  }
  void TearDown() override {
    SetUserInterface(nullptr);
    Errors().Reset();
  }
  std::string Name(const char* leaf) { return temp_ / leaf; }
  // Byte i holds i cast to char, so a read can be checked from its position; for example, byte
  // 4999 holds 4999 & 0xFF = 135.
  void MakeFile(const std::string& name, size_t size) {
    File f;
    ASSERT_TRUE(f.Create(name.c_str()));
    std::vector<char> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i);
    f.Write(data.data(), static_cast<int>(size));
    ASSERT_TRUE(f.Close());
  }
  // Returns "<missing>" when the open fails, which keeps a missing file apart from an empty one.
  // Reading stops when Read returns 0 or less.
  std::string Contents(const std::string& name) {
    File f;
    if (!f.Open(name.c_str())) return "<missing>";
    std::string s;
    char buffer[4096];
    int n;
    while ((n = f.Read(buffer, sizeof buffer)) > 0) s.append(buffer, n);
    return s;
  }

  TempFolder temp_;
  ScriptedUi ui_;
};

// Closing a file that was never opened succeeds and is counted each time, and TrySeek on it
// reports success.
TEST_F(FileTest, NewFileIsClosedAndCloseStillCounts) {
  File f;
  EXPECT_FALSE(f.IsOpen());
  EXPECT_STREQ(f.Name(), "");
  EXPECT_TRUE(f.reportErrors);
  EXPECT_FALSE(f.createdHere);
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(f.closeCount, 2u);
  EXPECT_TRUE(f.TrySeek(100, 0));  // nothing to move on a closed file
  EXPECT_FALSE(f.IsDevice());
}

// A file with data at its start and in its middle, the rest never written (holes where the
// file system keeps them). Whatever the system knows, the reported data ranges never pass over
// a byte that is not zero, and what they call a hole reads as zeros.
TEST_F(FileTest, DataRangesSkipOnlyZeros) {
  // Middle is 8 MiB and length 16 MiB. Seeking to length and truncating sets the file's size
  // without writing the bytes between.
  const int64_t middle = 8 << 20, length = 16 << 20;
  std::string name = Name("sparse.bin");
  {
    File f;
    ASSERT_TRUE(f.Create(name.c_str()));
    f.Write("abc", 3);
    f.Seek(middle, 0);
    f.Write("xyz", 3);
    f.Seek(length, 0);
    ASSERT_TRUE(f.Truncate());
    ASSERT_TRUE(f.Close());
  }
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  for (int64_t from : {int64_t(0), int64_t(2), int64_t(1) << 20, middle + 2, middle + (1 << 20),
                       length, length + 5}) {
    SCOPED_TRACE(from);
    int64_t start = -1, end = -1;
    // Each probe seeks to 123 first and checks Tell afterwards, so DataRange must leave the
    // position where it was.
    f.Seek(123, 0);
    f.DataRange(from, &start, &end);
    EXPECT_EQ(f.Tell(), 123);
    ASSERT_GE(start, from);
    if (start < length) {
      EXPECT_GT(end, start);
    }
    // The hole reported before the data reads as zeros, so no data was passed over.
    int64_t holeEnd = std::min(start, length);
    if (from < holeEnd) {
      std::vector<char> bytes(static_cast<size_t>(holeEnd - from));
      f.Seek(from, 0);
      ASSERT_EQ(f.Read(bytes.data(), static_cast<int>(bytes.size())),
                static_cast<int>(bytes.size()));
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
    }
  }
}

// What the destructor leaves behind: created outputs that were never closed disappear.
struct LifetimeCase {
  // label names the instance, create picks Create over Open, closeFirst closes before the
  // destructor runs, and survives is the expected existence afterwards.
  const char* label;
  bool create;
  bool closeFirst;
  bool survives;
};

class FileLifetimeTest : public FileTest, public ::testing::WithParamInterface<LifetimeCase> {};

TEST_P(FileLifetimeTest, DestructorDeletesOnlyUnclosedCreatedFiles) {
  const LifetimeCase& c = GetParam();
  std::string name = Name("out.bin");
  if (!c.create) MakeFile(name, 10);
  {
    File f;
    ASSERT_TRUE(c.create ? f.Create(name.c_str()) : f.Open(name.c_str()));
    EXPECT_EQ(f.createdHere, c.create);
    // Writes 3 bytes for a created file and 0 for an opened one, so the existing file keeps its
    // contents.
    f.Write("abc", 3 * c.create);
    if (c.closeFirst) {
      EXPECT_TRUE(f.Close());
    }
  }
  EXPECT_EQ(FileExists(name.c_str()), c.survives);
}

INSTANTIATE_TEST_SUITE_P(File, FileLifetimeTest,
                         ::testing::Values(LifetimeCase{"CreatedNotClosed", true, false, false},
                                           LifetimeCase{"CreatedClosed", true, true, true},
                                           LifetimeCase{"Opened", false, false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileTest, CreateWriteReopenRead) {
  std::string name = Name("data.bin");
  MakeFile(name, 5000);
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  EXPECT_FALSE(f.createdHere);
  EXPECT_EQ(f.Length(), 5000);
  std::vector<char> buffer(8000);
  // The 8000-byte request returns only the 5000 bytes the file holds. After that, GetByte at the
  // end gives 0, and after the seek it gives the byte equal to its position.
  EXPECT_EQ(f.Read(buffer.data(), 8000), 5000);
  EXPECT_EQ(buffer[4999], static_cast<char>(4999 & 0xFF));
  EXPECT_EQ(f.Read(buffer.data(), 8000), 0);  // end of file
  EXPECT_EQ(f.GetByte(), 0);
  f.Seek(1, 0);
  EXPECT_EQ(f.GetByte(), 1);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end; for example,
// {50, -5, 1} gives 45 and {0, -10, 2} on 100 bytes gives 90.
struct SeekCase {
  int64_t start;
  int64_t offset;
  int origin;
  int64_t expected;
};

class FileSeekTest : public FileTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(FileSeekTest, NegativeRelativeOffsetsBecomeAbsolute) {
  std::string name = Name("hundred.bin");
  MakeFile(name, 100);
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  f.Seek(GetParam().start, 0);
  EXPECT_TRUE(f.Seek(GetParam().offset, GetParam().origin));
  EXPECT_EQ(f.Tell(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(File, FileSeekTest,
                         ::testing::Values(SeekCase{0, -10, 2, 90}, SeekCase{50, -5, 1, 45},
                                           SeekCase{50, 7, 1, 57}, SeekCase{50, 0, 2, 100},
                                           SeekCase{50, 20, 0, 20}));

TEST_F(FileTest, LengthKeepsThePosition) {
  std::string name = Name("len.bin");
  MakeFile(name, 300);
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  f.Seek(123, 0);
  EXPECT_EQ(f.Length(), 300);
  EXPECT_EQ(f.Tell(), 123);
}

// The second block closes and reopens the file, so the saved position is not restored and the
// later seek to 30 stands.
TEST_F(FileTest, SavedPositionRestoresUnlessClosed) {
  std::string name = Name("pos.bin");
  MakeFile(name, 50);
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  f.Seek(10, 0);
  {
    SavedPosition saved(f);
    f.Seek(40, 0);
  }
  EXPECT_EQ(f.Tell(), 10);
  {
    SavedPosition saved(f);
    f.Close();
    ASSERT_TRUE(f.Open(name.c_str()));
    f.Seek(30, 0);
  }
  EXPECT_EQ(f.Tell(), 30);  // reopened in between: left alone
}

TEST_F(FileTest, SeekBeyondFourGibibytes) {
  std::string name = Name("big.bin");
  File f;
  ASSERT_TRUE(f.Create(name.c_str()));
  // Beyond is 5 × 4294967296 + 12345 = 21474848825, which needs all 64 bits of the offset. TrySeek
  // past the end of a new, empty file succeeds without writing anything.
  const int64_t beyond = (int64_t{5} << 32) + 12345;
  EXPECT_TRUE(f.TrySeek(beyond, 0));
  EXPECT_EQ(f.Tell(), beyond);
  EXPECT_TRUE(f.Seek(-45, 1));
  EXPECT_EQ(f.Tell(), beyond - 45);
  EXPECT_TRUE(f.Close());
}

// TrySeek only reports the failure, while Seek treats it as fatal, throws, and closes every open
// file on the way.
TEST_F(FileTest, NegativeAbsoluteSeekFailsAndIsFatal) {
  std::string name = Name("neg.bin");
  MakeFile(name, 10);
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  EXPECT_FALSE(f.TrySeek(-1, 0));
  try {
    f.Seek(-1, 0);
    FAIL() << "Seek returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, kExitFatal);
  }
  EXPECT_FALSE(f.IsOpen());  // the fatal path closed every file
}

// Preallocate both grows and shrinks the file to the given length and always leaves the position
// at 0.
TEST_F(FileTest, PreallocateSetsTheSizeAndRewinds) {
  std::string name = Name("pre.bin");
  File f;
  ASSERT_TRUE(f.Create(name.c_str()));
  f.Write("xyz", 3);
  f.Preallocate(1 << 20);
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_EQ(f.Length(), 1 << 20);
  f.Preallocate(2);
  EXPECT_EQ(f.Length(), 2);
  EXPECT_TRUE(f.Close());
}

// Reads, seeks and tells through the read-ahead buffer agree with a file read without it, and
// a write after buffered reads lands where the caller's position is.
TEST_F(FileTest, ReadAheadGivesTheSameBytesAndPositions) {
  std::string name = Name("ahead.bin");
  // The length spans several read-ahead buffers plus a partial one. The pattern i * 7 + i / 251
  // keeps equal bytes from repeating at a short period, so a wrong offset shows in the compared
  // bytes.
  std::string data(3 * File::kReadAheadSize + 123, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  {
    File f;
    ASSERT_TRUE(f.Create(name.c_str()));
    f.Write(data.data(), static_cast<int>(data.size()));
    ASSERT_TRUE(f.Close());
  }
  struct Step {
    int64_t seek;  // -1: no seek
    int origin;
    int read;
  };
  // The steps cover reads with no seek, relative and end-relative seeks, reads crossing a buffer
  // edge (12 bytes from 65530), a zero-length read, and a seek far ahead.
  const Step steps[] = {{-1, 0, 7},  {-1, 0, 30},      {30, 0, 5},    {-10, 1, 20},
                        {70000, 0, 9}, {-1, 0, 65536}, {-1, 0, 70000}, {-5, 2, 100},
                        {0, 0, 1},     {65530, 0, 12},   {-1, 0, 0},    {200000, 0, 4}};
  File plain, buffered;
  ASSERT_TRUE(plain.Open(name.c_str()));
  ASSERT_TRUE(buffered.Open(name.c_str()));
  buffered.EnableReadAhead();
  // Both buffers are larger than the largest single read of 70000 bytes.
  std::string a(80000, 0), b(80000, 0);
  for (const Step& s : steps) {
    if (s.seek != -1) {
      ASSERT_TRUE(plain.Seek(s.seek, s.origin));
      ASSERT_TRUE(buffered.Seek(s.seek, s.origin));
    }
    int na = plain.Read(&a[0], s.read);
    int nb = buffered.Read(&b[0], s.read);
    ASSERT_EQ(na, nb) << s.seek << " " << s.read;
    EXPECT_EQ(a.substr(0, na), b.substr(0, nb));
    EXPECT_EQ(plain.Tell(), buffered.Tell());
  }
  EXPECT_EQ(plain.Length(), buffered.Length());
  EXPECT_EQ(buffered.Tell(), plain.Tell());
  plain.Close();
  buffered.Close();

  File update;
  ASSERT_TRUE(update.Open(name.c_str(), nullptr, true));
  update.EnableReadAhead();
  char first[10];
  // After 10 buffered bytes the File has read further ahead. The write must still land at offset
  // 10, which is what the expected contents check.
  ASSERT_EQ(update.Read(first, 10), 10);
  update.Write("XY", 2);
  ASSERT_TRUE(update.Close());
  data.replace(10, 2, "XY");
  EXPECT_EQ(Contents(name), data);
}

TEST_F(FileTest, WriteOfNothingMakesNoCall) {
  // The replacements are lambdas without captures, so their counters and saved calls have to be
  // statics.
  FileOsOverride restore;
  static int calls;
  calls = 0;
  FileOs().write = [](intptr_t, const void*, int, int*) {
    ++calls;
    return false;
  };
  File f;
  f.Write("x", 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ui_.asked, 0);
}

// A write that fails after writing part of the buffer, then succeeds when retried.
TEST_F(FileTest, RetriedWriteStepsBackOverThePartWritten) {
  std::string name = Name("retry.bin");
  FileOsOverride restore;
  static FileOsCalls real;
  static int calls;
  real = restore.Real();
  calls = 0;
  // The first call writes half the buffer (5 of 10 bytes) and reports failure; later calls forward
  // unchanged. After the user agrees to retry, File must step back over the 5 bytes, or the file
  // would hold "01234" followed by the full ten.
  FileOs().write = [](intptr_t h, const void* buffer, int size, int* done) {
    if (calls++ == 0) {
      real.write(h, buffer, size / 2, done);
      return false;
    }
    return real.write(h, buffer, size, done);
  };
  ui_.answers = {true};
  File f;
  ASSERT_TRUE(f.Create(name.c_str()));
  f.Write("0123456789", 10);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(ui_.asked, 1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Contents(name), "0123456789");
}

// Refusing the retry ends the run with kExitWrite, records that code in Errors(), and deletes the
// created output.
TEST_F(FileTest, DeclinedWriteRetryIsFatalAndRemovesTheOutput) {
  std::string name = Name("full.bin");
  FileOsOverride restore;
  FileOs().write = [](intptr_t, const void*, int, int* done) {
    *done = 0;
    return false;
  };
  ui_.answers = {false};
  File f;
  ASSERT_TRUE(f.Create(name.c_str()));
  try {
    f.Write("abc", 3);
    FAIL() << "Write returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, kExitWrite);
  }
  EXPECT_EQ(Errors().exitCode, kExitWrite);
  EXPECT_FALSE(FileExists(name.c_str()));
}

// With reporting off, the failed write is made once, no question is asked, and Write returns
// instead of throwing.
TEST_F(FileTest, FailedWriteWithoutReportingGivesUpAtOnce) {
  FileOsOverride restore;
  static int calls;
  calls = 0;
  FileOs().write = [](intptr_t, const void*, int, int* done) {
    ++calls;
    *done = 0;
    return false;
  };
  File f;
  ASSERT_TRUE(f.Create(Name("quiet.bin").c_str()));
  f.reportErrors = false;
  f.Write("abc", 3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ui_.asked, 0);
}

// A failed read returns -1 when reporting is off and is fatal when reporting is on.
TEST_F(FileTest, FailedReadIsFatalOrMinusOne) {
  std::string name = Name("r.bin");
  MakeFile(name, 10);
  FileOsOverride restore;
  FileOs().read = [](intptr_t, void*, int, int*) { return false; };
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  char buffer[4];
  f.reportErrors = false;
  EXPECT_EQ(f.Read(buffer, 4), -1);
  f.reportErrors = true;
  try {
    f.Read(buffer, 4);
    FAIL() << "Read returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, kExitFatal);
  }
}

// A device that rejects large requests is read in a piece of 20000 bytes.
struct DeviceReadCase {
  // device is what the stubbed isDevice returns, size is the requested count, and expected is the
  // ReadOnce result. The stubbed read refuses anything over 20000 bytes.
  bool device;
  int size;
  int expected;
};

class FileDeviceReadTest : public FileTest, public ::testing::WithParamInterface<DeviceReadCase> {};

TEST_P(FileDeviceReadTest, LargeReadFallsBackOnDevices) {
  std::string name = Name("dev.bin");
  MakeFile(name, 10);
  FileOsOverride restore;
  static bool device;
  device = GetParam().device;
  FileOs().read = [](intptr_t, void*, int size, int* done) {
    if (size > 20000) return false;
    *done = size;
    return true;
  };
  FileOs().isDevice = [](intptr_t) { return device; };
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  std::vector<char> buffer(65536);
  EXPECT_EQ(f.ReadOnce(buffer.data(), GetParam().size), GetParam().expected);
}

// A device retries a refused 65536-byte read as a 20000-byte piece; a plain file gets -1; a
// 20000-byte request succeeds directly.
INSTANTIATE_TEST_SUITE_P(File, FileDeviceReadTest,
                         ::testing::Values(DeviceReadCase{true, 65536, 20000},
                                           DeviceReadCase{false, 65536, -1},
                                           DeviceReadCase{true, 20000, 20000}));

TEST_F(FileTest, CloseFailureIsFatalWhenReported) {
  std::string name = Name("c.bin");
  MakeFile(name, 1);
  FileOsOverride restore;
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  intptr_t realHandle;
  {
    // Keep the real handle closable afterwards.
    static intptr_t seen;
    // The stub records the handle and reports failure. Close then throws kExitFatal, yet the File
    // still counts as closed with closeCount 1. The recorded handle is closed through the real
    // call at the end so it is not left open.
    FileOs().close = [](intptr_t h) {
      seen = h;
      return false;
    };
    try {
      f.Close();
      FAIL() << "Close returned";
    } catch (const ProcessExit& e) {
      EXPECT_EQ(e.code, kExitFatal);
    }
    realHandle = seen;
  }
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.closeCount, 1u);
  restore.Real().close(realHandle);
}

// CloseAll deletes the created output, closes the opened input and turns off its error reporting.
// A File that was never opened is left untouched.
TEST_F(FileTest, CloseAllDeletesCreatedAndClosesOpened) {
  std::string kept = Name("kept.bin"), made = Name("made.bin");
  MakeFile(kept, 4);
  File in, out, never;
  ASSERT_TRUE(in.Open(kept.c_str()));
  ASSERT_TRUE(out.Create(made.c_str()));
  EXPECT_TRUE(File::CloseAll());
  EXPECT_FALSE(in.IsOpen());
  EXPECT_FALSE(out.IsOpen());
  EXPECT_FALSE(in.reportErrors);
  EXPECT_TRUE(never.reportErrors);  // not in the table
  EXPECT_TRUE(FileExists(kept.c_str()));
  EXPECT_FALSE(FileExists(made.c_str()));
}

TEST_F(FileTest, CloseAllKeepsAFileWhoseCloseFailed) {
  std::string name = Name("stuck.bin");
  MakeFile(name, 4);
  FileOsOverride restore;
  static FileOsCalls real;
  static intptr_t stuck;
  real = restore.Real();
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  FileOs().close = [](intptr_t h) {
    stuck = h;
    return false;
  };
  // When a close fails, CloseAll returns false and keeps that file's slot, so the pass after
  // restoring the real call finds it again and returns true.
  EXPECT_FALSE(File::CloseAll());
  FileOs().close = real.close;
  EXPECT_TRUE(File::CloseAll());  // the slot was kept; the second pass empties it
  real.close(stuck);
}

TEST_F(FileTest, OnlyTheFirst256OpenFilesAreListed) {
  std::vector<std::unique_ptr<File>> files;
  // The table lists only the first 256 files. CloseAll deletes f0 through f255, while the 257th
  // stays open and writable until its own destructor removes it as an unclosed created file.
  for (int i = 0; i < 257; ++i) {
    files.emplace_back(new File);
    std::string name = Name(("f" + std::to_string(i)).c_str());
    ASSERT_TRUE(files.back()->Create(name.c_str())) << i;
  }
  EXPECT_TRUE(File::CloseAll());
  EXPECT_FALSE(FileExists(Name("f0").c_str()));
  EXPECT_FALSE(FileExists(Name("f255").c_str()));
  EXPECT_TRUE(files[256]->IsOpen());  // the 257th was not listed and still works
  files[256]->Write("ok", 2);
  EXPECT_TRUE(FileExists(Name("f256").c_str()));
  files.clear();  // its destructor deletes it
  EXPECT_FALSE(FileExists(Name("f256").c_str()));
}

TEST_F(FileTest, OpenAndCreateReportFailures) {
  std::string missing = Name("no\\such\\file.bin");
  // Expected messages name the file with kShownSeparator in place of each backslash.
  std::string shown = missing;  // messages name it with the system's separator
  for (char& c : shown)
    if (c == '\\') c = kShownSeparator;
  File f;
  EXPECT_FALSE(f.Open(missing.c_str()));
  // OpenOrReport logs "Cannot open" but leaves exitCode at 0, while CreateOrReport logs "Cannot
  // create" and sets kExitCreate.
  EXPECT_FALSE(f.OpenOrReport(missing.c_str()));
  EXPECT_EQ(Errors().exitCode, 0);
  ASSERT_EQ(ui_.lines.size(), 1u);
  EXPECT_EQ(ui_.lines[0], "Cannot open " + shown);
  EXPECT_FALSE(f.CreateOrReport(missing.c_str()));
  EXPECT_EQ(Errors().exitCode, kExitCreate);
  ASSERT_EQ(ui_.lines.size(), 2u);
  EXPECT_EQ(ui_.lines[1], "Cannot create " + shown);
  EXPECT_STREQ(f.Name(), missing.c_str());  // Create stores the names even when it fails
  EXPECT_FALSE(f.Open(temp_.Path().c_str()));     // a folder is not a file
}

TEST_F(FileTest, WideNameIsUsedAndGivesTheNarrowName) {
  // "wide-é-Ж.txt": the wide call is taken, so the narrow name is never used to find it.
  std::string narrowPath = Name("");
  // The temporary path is widened unit by unit, and the leaf's 13 units, terminator included, are
  // appended.
  std::vector<WChar> wide(narrowPath.begin(), narrowPath.end());
  const WChar leaf[] = {'w', 'i', 'd', 'e', '-', 0xE9, '-', 0x416, '.', 't', 'x', 't', 0};
  wide.insert(wide.end(), leaf, leaf + 13);
  {
    File f;
    // The narrow decoy name is ignored because the wide name is non-empty, so only the wide file
    // appears. Opening with a null narrow name then fills Name() with the ANSI form of the wide
    // name.
    ASSERT_TRUE(f.Create(Name("decoy.txt").c_str(), wide.data()));
    EXPECT_EQ(WideCompare(f.WideName(), wide.data()), 0);
    f.Write("w", 1);
    EXPECT_TRUE(f.Close());
  }
  EXPECT_FALSE(FileExists(Name("decoy.txt").c_str()));
  EXPECT_TRUE(FileExists(nullptr, wide.data()));
  File g;
  ASSERT_TRUE(g.Open(nullptr, wide.data()));
  char expected[kNameUnits];
  ASSERT_TRUE(WideToAnsi(wide.data(), expected, sizeof expected));
  EXPECT_STREQ(g.Name(), expected);
  EXPECT_TRUE(g.Delete());
  EXPECT_FALSE(FileExists(nullptr, wide.data()));
}

TEST_F(FileTest, SetTimesIsSeenBySearch) {
  std::string name = Name("t.bin");
  File f;
  ASSERT_TRUE(f.Create(name.c_str()));
  TimeValue when;
  // The value packs DOS date and time fields at bits 25, 21, 16, 11, 5 and 0. The remainder is set
  // so the comparison also covers the part below those fields, both as a FILETIME count and
  // through Equals.
  when.SetFromDosTime((29u << 25) | (6u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 5);
  when.remainder = 1234500;
  EXPECT_TRUE(f.SetTimes(&when, nullptr, nullptr));
  EXPECT_TRUE(f.Close());
  FindData data;
  ASSERT_TRUE(FindOne(name.c_str(), nullptr, &data));
  EXPECT_EQ(data.writeFileTime, when.ToFileTime());
  EXPECT_TRUE(data.modificationTime.Equals(when));
}

TEST_F(FileTest, DeviceDetection) {
#ifdef _WIN32
  const char* device = "NUL";
#else
  const char* device = "\\dev\\null";
#endif
  File d;
  // A regular file opened the same way below must not be reported as a device.
  ASSERT_TRUE(d.Open(device, nullptr, true));
  EXPECT_TRUE(d.IsDevice());
  std::string name = Name("plain.bin");
  MakeFile(name, 1);
  File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  EXPECT_FALSE(f.IsDevice());
}

TEST_F(FileTest, SetAttributesMakesTheFileReadOnly) {
  std::string name = Name("ro.bin");
  File f;
  ASSERT_TRUE(f.Create(name.c_str()));
  EXPECT_TRUE(f.Close());
  // While read-only, the file resists Delete; after ClearAttributes it deletes normally.
  EXPECT_TRUE(f.SetAttributes(kAttributeReadOnly));
  EXPECT_EQ(GetAttributes(name.c_str()) & kAttributeReadOnly, kAttributeReadOnly);
  EXPECT_FALSE(f.Delete());  // a read-only file is not deleted
  EXPECT_TRUE(ClearAttributes(name.c_str()));
  EXPECT_TRUE(f.Delete());
}

#ifdef _WIN32
TEST_F(FileTest, NamedPipeIsADevice) {
  // The process id keeps the pipe name apart between concurrent runs. The server end stays open
  // until the File that opened the pipe has been destroyed.
  std::string name = "\\\\.\\pipe\\kelvox-test-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  {
    File f;
    ASSERT_TRUE(f.Open(name.c_str(), nullptr, true));
    EXPECT_TRUE(f.IsDevice());
  }
  CloseHandle(server);
}

// A narrow name in the ANSI code page reaches the system through the narrow call.
TEST_F(FileTest, NarrowNameWithoutWideForm) {
  // The name carries a byte outside ASCII. An empty WideName shows the narrow call was used, and
  // AnsiToWide plus the wide FileExists confirm the system read the name in the ANSI code page.
  std::string name = Name("caf\xE9.txt");
  File f;
  ASSERT_TRUE(f.Create(name.c_str()));
  EXPECT_EQ(f.WideName()[0], 0);
  EXPECT_TRUE(f.Close());
  WChar wide[kNameUnits];
  ASSERT_TRUE(AnsiToWide(name.c_str(), wide, kNameUnits));
  EXPECT_TRUE(FileExists(nullptr, wide));
}
#endif

}  // namespace
