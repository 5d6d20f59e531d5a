// Archives streamed into a file: files packed from disk give the same bytes as the in-memory
// writer; a header that ends up larger or smaller than its room moves its data; a write that
// fails part way removes the archive and leaves the sources alone.
#include "pack/archive_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "pack/entry_packer.h"
#include "pack/file_entry.h"
#include "platform/file.h"
#include "platform/file_os.h"
#include "platform/file_system.h"
#include "report/error_reporter.h"
#include "tests/support/capture_ui.h"
#include "tests/support/noise.h"
#include "tests/support/test_temp_folder.h"
#include "tests/support/toy_cipher.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Input {
  std::string name;
  Bytes data;
  // Where the file is left unwritten (sparse where the file system allows); the data is zero
  // there.
  size_t holeAt = 0;
  size_t holeSize = 0;
};

Bytes Text(size_t size) {
  Bytes b;
  for (int i = 0; b.size() < size; ++i) {
    std::string line = "line " + std::to_string(i % 5000) + " of a file that compresses\n";
    b.insert(b.end(), line.begin(), line.end());
  }
  b.resize(size);
  return b;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

EntrySpec Layout(const std::string& name) {
  EntrySpec e;
  e.name = name;
  e.dosTime = 0x5A8C6123;
  e.times[0].present = true;
  e.times[0].remainder = 0x123456;
  e.times[0].precision = 3;
  return e;
}

struct Options {
  PackMethod method;
  int level;
  bool solid;
};

MainSpec Main(const Options& o) {
  MainSpec main;
  if (o.solid) main.flags = kMainSolid;
  return main;
}

// The archive made in memory: each input packed whole and added with its data.
Bytes InMemory(const Options& o, const std::vector<Input>& inputs) {
  EntryPacker packer(o.method, o.level, o.solid, "");
  ArchiveWriter w;
  w.AddMainHeader(Main(o));
  for (const Input& in : inputs) {
    PackedEntry p = packer.Pack(in.data);
    EntrySpec e = Layout(in.name);
    e.flags |= p.flags;
    e.method = p.method;
    e.versionNeeded = p.versionNeeded;
    e.unpackedSize = in.data.size();
    e.dataCrc = p.dataCrc;
    w.AddEntry(e, p.data.data(), p.data.size());
  }
  w.AddEnd();
  return w.Data();
}

// The folder's paths are in the program's form ('\\' between names); the C library wants '/'.
std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

Bytes ReadAll(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(ReadWholeFile(Slashed(path).c_str(), bytes)) << path;
  return bytes;
}

class ArchiveOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    Errors().Reset();
  }
  void TearDown() override { Errors().Reset(); }

  std::string Put(const Input& in) {
    std::string path = folder_ / in.name;
    File f;
    EXPECT_TRUE(f.Create(path.c_str()));
    size_t after = in.holeAt + in.holeSize;
    f.Write(in.data.data(), static_cast<int>(in.holeSize ? in.holeAt : in.data.size()));
    if (in.holeSize) {
      f.Seek(static_cast<int64_t>(after), 0);
      f.Write(in.data.data() + after, static_cast<int>(in.data.size() - after));
      f.Truncate();
    }
    EXPECT_TRUE(f.Close());
    return path;
  }

  // The same archive streamed: each input read from its file on disk.
  Bytes Streamed(const Options& o, const std::vector<Input>& inputs) {
    std::string path = folder_ / "streamed.vop";
    {
      EntryPacker packer(o.method, o.level, o.solid, "");
      File archive;
      EXPECT_TRUE(archive.Create(path.c_str()));
      ArchiveOutput out(archive);
      out.AddMainHeader(Main(o));
      for (const Input& in : inputs) {
        File source;
        EXPECT_TRUE(source.Open(Put(in).c_str()));
        PackFileEntry(source, Layout(in.name), packer, out);
      }
      out.AddEnd();
      EXPECT_TRUE(archive.Close());
    }
    return ReadAll(path);
  }

  TempFolder folder_;
  CaptureInterface ui_;
};

struct SameBytesCase {
  const char* name;
  Options options;
  std::vector<Input> inputs;
};

TEST_F(ArchiveOutputTest, StreamedArchiveIsTheOneMadeInMemory) {
  // Larger than one read block, so entries pass in several pieces.
  Bytes large = Join(Text(1500000), Join(Noise(300000, 1), Text(900000)));
  Bytes noise = Noise(150000, 2);
  // Zeros written out, and zeros never written (a hole, and a hole at the end).
  Bytes zeros = Join(Text(1 << 20), Join(Bytes(3 << 20, 0), Text(1000)));
  Input written{"zeros.bin", zeros};
  Input holed{"holed.bin", zeros, 1 << 20, (3 << 20) - 5};
  Input tail{"tail.bin", Join(Text(5000), Bytes(2 << 20, 0)), 5000, 2 << 20};
  const SameBytesCase cases[] = {
      {"store", {PackMethod::kStore, 1, false},
       {{"a.txt", Text(1000)}, {"empty", {}}, {"large.bin", large}, written, holed, tail}},
      {"lz 1", {PackMethod::kLz, 1, false},
       {{"a.txt", Text(1000)}, {"empty", {}}, {"large.bin", large}, written, holed, tail}},
      {"lz 3, noise stored", {PackMethod::kLz, 3, false},
       {{"noise.bin", noise}, {"a.txt", Text(70000)}}},
      {"lz 2 solid, noise compressed", {PackMethod::kLz, 2, true},
       {{"a.txt", Text(70000)}, {"noise.bin", noise}, {"empty", {}}, {"large.bin", large}}},
  };
  for (const SameBytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Streamed(c.options, c.inputs), InMemory(c.options, c.inputs));
  }
}

struct ResizeCase {
  const char* name;
  bool roomLarge;   // the room was sized for 64-bit size fields
  bool finalLarge;  // the completed header has them
  bool encryptedHeaders;
  bool zerosPassedOver;  // the data's last bytes, zeros, are passed over instead of written
};

TEST_F(ArchiveOutputTest, HeaderOfAnotherSizeThanItsRoomMovesTheData) {
  const ResizeCase cases[] = {
      {"grows", false, true, false, false},
      {"shrinks", true, false, false, false},
      {"grows, encrypted headers", false, true, true, false},
      {"shrinks, encrypted headers", true, false, true, false},
      {"grows, ending in zeros passed over", false, true, false, true},
      {"shrinks, ending in zeros passed over", true, false, false, true},
  };
  // Several move buffers long, and not a whole number of them.
  const size_t zeros = 300000;
  Bytes data = Join(Noise((size_t(5) << 19) + 3, 4), Bytes(zeros, 0));
  EntrySpec e = Layout("moved.bin");
  e.unpackedSize = data.size();
  e.dataCrc = ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToyHeaderEncryptor encryptor("pw");
    EntrySpec room = e;
    room.largeSizes = c.roomLarge;
    EntrySpec completed = e;
    completed.largeSizes = c.finalLarge;
    MainSpec main;
    if (c.encryptedHeaders) main.flags = kMainEncryptedHeaders;

    ArchiveWriter w;
    w.AddMainHeader(main);
    if (c.encryptedHeaders) w.SetHeaderEncryptor(&encryptor);
    w.AddEntry(completed, data.data(), data.size());
    w.AddEnd();

    std::string path = folder_ / "moved.vop";
    {
      File archive;
      ASSERT_TRUE(archive.Create(path.c_str()));
      ArchiveOutput out(archive);
      out.AddMainHeader(main);
      if (c.encryptedHeaders) out.SetHeaderEncryptor(&encryptor);
      out.BeginEntry(room, data.size());
      size_t written = c.zerosPassedOver ? data.size() - zeros : data.size();
      for (size_t at = 0; at < written; at += 100000)
        out.WriteData(data.data() + at, std::min<size_t>(100000, written - at));
      if (c.zerosPassedOver) out.WriteZeros(zeros);
      out.FinishEntry(completed);
      out.AddEnd();
      ASSERT_TRUE(archive.Close());
    }
    EXPECT_EQ(ReadAll(path), w.Data());
  }
}

// Writes succeed until the budget of bytes is spent, then fail as on a full disk.
struct FullDisk {
  FullDisk() : saved(FileOs()) {
    real = saved.write;
    budget = 0;
    FileOs().write = [](intptr_t h, const void* buffer, int size, int* done) {
      if (size <= budget) {
        budget -= size;
        return real(h, buffer, size, done);
      }
      *done = 0;
      return false;
    };
  }
  ~FullDisk() { FileOs() = saved; }
  FileOsCalls saved;
  static bool (*real)(intptr_t, const void*, int, int*);
  static int budget;
};
bool (*FullDisk::real)(intptr_t, const void*, int, int*);
int FullDisk::budget;

TEST_F(ArchiveOutputTest, FullDiskWhilePackingRemovesTheArchive) {
  for (PackMethod method : {PackMethod::kStore, PackMethod::kLz}) {
    SCOPED_TRACE(method == PackMethod::kStore ? "store" : "lz");
    Errors().Reset();
    ui_.errors.clear();
    Input in{"source.bin", Join(Noise(1500000, 6), Text(1500000))};
    std::string source = Put(in);
    std::string path = folder_ / "full.vop";
    EntryPacker packer(method, 1, false, "");
    try {
      FullDisk disk;
      FullDisk::budget = 1 << 20;
      File archive;
      ASSERT_TRUE(archive.Create(path.c_str()));
      ArchiveOutput out(archive);
      out.AddMainHeader();
      File file;
      ASSERT_TRUE(file.Open(source.c_str()));
      PackFileEntry(file, Layout(in.name), packer, out);
      out.AddEnd();
      archive.Close();
      FAIL() << "the archive was written";
    } catch (const ProcessExit& e) {
      EXPECT_EQ(e.code, kExitWrite);
    }
    EXPECT_FALSE(FileExists(path.c_str()));
    EXPECT_EQ(ReadAll(source), in.data);
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_NE(ui_.errors[0].find("Probably the disk is full"), std::string::npos);
  }
}

}  // namespace
