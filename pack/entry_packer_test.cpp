// The entry packer fed in pieces: the same entry as in one call, whole cipher blocks only, and
// the store fallback for data that does not shrink (never inside a solid stream).
#include "pack/entry_packer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt/aes.h"
#include "crypt/crypt_key.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/noise.h"
#include "tests/support/sample_files.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text that compresses, with a stretch of noise in the middle.
Bytes Mixed(size_t size) {
  Bytes b;
  std::string line = "a line of text that repeats with a number ";
  for (int i = 0; b.size() < size / 2; ++i) {
    std::string l = line + std::to_string(i) + "\n";
    b.insert(b.end(), l.begin(), l.end());
  }
  Bytes noise = Noise(size / 4, 7);
  b.insert(b.end(), noise.begin(), noise.end());
  while (b.size() < size) b.push_back(static_cast<uint8_t>('A' + b.size() % 26));
  b.resize(size);
  return b;
}

struct Streamed {
  Bytes data;
  PackedEntry entry;
  bool wholeBlocks = true;  // every piece handed out was a multiple of 16 bytes
};

// Packs data fed in pieces, with the second pass when the packer asks to store instead.
Streamed PackInPieces(EntryPacker& packer, const Bytes& data, size_t piece) {
  Streamed s;
  auto take = [&s](PackedBytes b) {
    s.wholeBlocks = s.wholeBlocks && b.size % 16 == 0;
    s.data.insert(s.data.end(), b.data, b.data + b.size);
  };
  auto pass = [&] {
    for (size_t at = 0; at < data.size(); at += piece)
      take(packer.Add(data.data() + at, std::min(piece, data.size() - at)));
    take(packer.End());
  };
  packer.Begin(data.size());
  pass();
  if (packer.StoreInstead()) {
    s.data.clear();
    packer.BeginStored();
    pass();
  }
  s.entry = packer.Entry();
  return s;
}

Bytes Decrypt(const Bytes& data, const char* password, const uint8_t* salt) {
  Bytes plain = data;
  AesDecryptor decryptor;
  SetCryptKey(decryptor, password, salt, true, false);
  decryptor.AesDecryptBlocks(plain.data(), static_cast<int32_t>(plain.size()));
  return plain;
}

struct PieceCase {
  const char* name;
  PackMethod method;
  int level;
  const char* password;
  size_t size;
};

TEST(EntryPackerTest, PiecesMakeTheSameEntryAsOneCall) {
  const PieceCase cases[] = {
      {"store", PackMethod::kStore, 1, "", 100000},
      {"lz 1", PackMethod::kLz, 1, "", 300000},
      {"lz 4", PackMethod::kLz, 4, "", 300000},
      {"store encrypted", PackMethod::kStore, 1, "pw", 100003},
      {"lz 2 encrypted", PackMethod::kLz, 2, "pw", 300001},
      {"empty lz", PackMethod::kLz, 3, "", 0},
      {"ppm", PackMethod::kPpm, 1, "", 60000},
      {"ppm encrypted", PackMethod::kPpm, 1, "pw", 60001},
      {"auto", PackMethod::kAuto, 2, "", 100000},
  };
  for (const PieceCase& c : cases) {
    for (size_t piece : {size_t(1000), size_t(4093), size_t(1) << 20}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      Bytes data = Mixed(c.size);
      EntryPacker whole(c.method, c.level, false, c.password);
      EntryPacker pieces(c.method, c.level, false, c.password);
      PackedEntry once = whole.Pack(data);
      Streamed s = PackInPieces(pieces, data, piece);
      EXPECT_EQ(s.entry.packedSize, s.data.size());
      EXPECT_EQ(s.entry.unpackedSize, data.size());
      EXPECT_EQ(s.entry.dataCrc, once.dataCrc);
      EXPECT_EQ(s.entry.method, once.method);
      EXPECT_EQ(s.entry.flags, once.flags);
      EXPECT_EQ(s.entry.versionNeeded, once.versionNeeded);
      if (c.password[0] == 0) {
        EXPECT_EQ(s.data, once.data);
      } else {
        // Each entry has a salt of its own: compared after decryption.
        EXPECT_TRUE(s.wholeBlocks);
        EXPECT_EQ(s.data.size() % 16, 0u);
        EXPECT_EQ(Decrypt(s.data, c.password, s.entry.salt),
                  Decrypt(once.data, c.password, once.salt));
      }
    }
  }
}

TEST(EntryPackerTest, DataThatDoesNotShrinkIsStored) {
  for (const char* password : {"", "pw"}) {
    SCOPED_TRACE(password);
    Bytes data = Noise(200000, 3);
    EntryPacker packer(PackMethod::kLz, 3, false, password);
    packer.Begin(data.size());
    size_t firstPass = 0;
    for (size_t at = 0; at < data.size(); at += 8192)
      firstPass += packer.Add(data.data() + at, std::min<size_t>(8192, data.size() - at)).size;
    firstPass += packer.End().size;
    ASSERT_TRUE(packer.StoreInstead());
    // The compressed attempt stops once it is as large as the input: never more on disk.
    EXPECT_LE(firstPass, data.size());
    uint8_t salt[kSaltSize];
    std::memcpy(salt, packer.Entry().salt, kSaltSize);

    packer.BeginStored();
    Bytes stored;
    PackedBytes b = packer.Add(data.data(), data.size());
    stored.assign(b.data, b.data + b.size);
    b = packer.End();
    stored.insert(stored.end(), b.data, b.data + b.size);
    const PackedEntry& e = packer.Entry();
    EXPECT_FALSE(packer.StoreInstead());
    EXPECT_EQ(e.method, kMethodStored);
    EXPECT_EQ(e.packedSize, stored.size());
    EXPECT_EQ(e.dataCrc, EntryPacker(PackMethod::kStore, 1, false, "").Pack(data).dataCrc);
    if (password[0] == 0) {
      EXPECT_EQ(stored, data);
    } else {
      EXPECT_EQ(std::memcmp(e.salt, salt, kSaltSize), 0);  // one salt for both passes
      Bytes plain = Decrypt(stored, password, e.salt);
      plain.resize(data.size());
      EXPECT_EQ(plain, data);
    }
  }
}

TEST(EntryPackerTest, SolidStreamGoesOnThroughDataThatDoesNotShrink) {
  EntryPacker packer(PackMethod::kLz, 2, true, "");
  PackedEntry first = packer.Pack(Mixed(50000));
  PackedEntry noise = packer.Pack(Noise(50000, 5));
  EXPECT_EQ(first.flags & kFileSolid, 0);
  EXPECT_EQ(noise.method, 0x33);
  EXPECT_NE(noise.flags & kFileSolid, 0);
  EXPECT_GE(noise.data.size(), 50000u);
}

// Decodes the entries of one stream in order (solid after the first when solid).
std::vector<Bytes> UnpackEntries(const std::vector<Bytes>& packed, const std::vector<size_t>& sizes,
                                 bool solid) {
  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
  std::vector<Bytes> out;
  for (size_t i = 0; i < packed.size(); i++) {
    io.Next(packed[i]);
    io.out.clear();
    u.SetOutputLimit(sizes[i]);
    u.Unpack(29, solid && i > 0);
    out.push_back(io.out);
  }
  return out;
}

Bytes Repeated(const Bytes& piece, int times) {
  Bytes b;
  for (int i = 0; i < times; i++) b.insert(b.end(), piece.begin(), piece.end());
  return b;
}

TEST(EntryPackerTest, AutoChoosesByTrial) {
  const struct {
    const char* name;
    Bytes data;
    bool ppm;
  } cases[] = {
      {"text", Mixed(300000), true},
      {"long repeats", Repeated(Noise(30000, 5), 8), false},
      {"sound", sample::Wav(60000, 2, 16, 4), false},
  };
  for (const auto& c : cases) {
    EntryPacker packer(PackMethod::kAuto, 3, false, "");
    Streamed s = PackInPieces(packer, c.data, 50000);
    EXPECT_EQ(packer.UsedPpm(), c.ppm) << c.name;
    EXPECT_EQ(UnpackEntries({s.data}, {c.data.size()}, false)[0], c.data) << c.name;
  }
}

TEST(EntryPackerTest, PpmAndAutoStreamsRoundTrip) {
  std::vector<Bytes> files = {Mixed(200000), Bytes(), Bytes(1000, 'x'), Mixed(70000)};
  for (PackMethod method : {PackMethod::kPpm, PackMethod::kAuto}) {
    for (bool solid : {false, true}) {
      EntryPacker packer(method, 3, solid, "");
      packer.SetPpmOptions(12, 2);
      std::vector<Bytes> packed;
      std::vector<size_t> sizes;
      for (const Bytes& f : files) {
        Streamed s = PackInPieces(packer, f, 30000);
        EXPECT_EQ(s.entry.flags & kFileSolid, solid && packed.size() > 0 ? kFileSolid : 0);
        packed.push_back(s.data);
        sizes.push_back(f.size());
      }
      EXPECT_EQ(UnpackEntries(packed, sizes, solid), files)
          << static_cast<int>(method) << " solid " << solid;
    }
  }
}

}  // namespace

namespace {

// Prose-like text without long repeats, where PPM is clearly smaller than LZ.
using sample::Words;

// A solid auto stream changes coder where a file clearly pays for it, both ways, and every file
// comes back: LZ hands over to PPM, comes back with a table set and without PPM's bytes as
// history; empty files keep the coder.
TEST(EntryPackerTest, SolidAutoChangesCoderBetweenFiles) {
  Bytes sound = sample::Wav(60000, 2, 16, 4);
  std::vector<Bytes> files = {Words(200000, 1), sound,           Bytes(),
                              Words(150000, 2), Words(300, 3),   sound,
                              Words(90000, 4),  Bytes(),         sound};
  for (int level : {3, 5}) {
    SCOPED_TRACE(level);
    EntryPacker packer(PackMethod::kAuto, level, true, "");
    packer.SetPpmOptions(6, 4);
    std::vector<Bytes> packed;
    std::vector<size_t> sizes;
    std::string coders;
    for (const Bytes& f : files) {
      Streamed s = PackInPieces(packer, f, 40000);
      coders += packer.UsedPpm() ? 'P' : 'L';
      packed.push_back(s.data);
      sizes.push_back(f.size());
    }
    EXPECT_EQ(coders, "PLLPPLPPL");
    EXPECT_EQ(UnpackEntries(packed, sizes, true), files);
  }
}

}  // namespace

namespace {

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// Prose with numbers in it: PPM's, and its repeats are easy to find for LZ.
Bytes Numbered(size_t size, uint32_t seed) {
  Bytes words = Words(size, seed);
  Bytes b;
  for (size_t i = 0; b.size() < size; i++) {
    b.push_back(words[i]);
    if (words[i] == ' ' && i % 3 == 0) {
      seed = seed * 1103515245u + 12345u;
      std::string n = std::to_string(seed % 100000) + " ";
      b.insert(b.end(), n.begin(), n.end());
    }
  }
  b.resize(size);
  return b;
}

// Little-endian 32-bit counters: a table that LZ packs well once the Delta filter has taken
// the record width out, and PPM does not.
Bytes Counters(size_t size) {
  Bytes b;
  for (uint32_t i = 0; b.size() < size; i++) {
    uint32_t v = i * 40503u + (i * 7 % 3);
    for (int k = 0; k < 4; k++) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  b.resize(size);
  return b;
}

// One file's segments go to the coder that suits them, both ways, in plain and solid streams,
// fed in pieces that do not fit the segments: prose to PPM; a table to LZ with a filter, whose
// offsets count the bytes PPM coded before it; a repeat of earlier prose to LZ, which finds it
// in PPM's bytes taken in as history.
TEST(EntryPackerTest, AutoChangesCoderInsideAFile) {
  const size_t kSegment = 128 * 1024;  // a few of the packer's segments
  const Bytes numbered = Numbered(2 * kSegment, 5);
  const Bytes head = Joined({Words(3 * kSegment, 7), numbered, Counters(2 * kSegment),
                             Words(2 * kSegment, 9)});
  const Bytes end = Words(100000, 11);
  const Bytes file = Joined({head, numbered, end});
  for (int level : {3, 5}) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " solid " << solid);
      EntryPacker packer(PackMethod::kAuto, level, solid, "");
      packer.SetPpmOptions(8, 8);
      std::vector<Bytes> packed;
      for (int i = 0; i < 2; i++) {
        Streamed s = PackInPieces(packer, file, 50000 + i);
        EXPECT_TRUE(packer.UsedPpm());
        EXPECT_TRUE(packer.UsedLz());
        EXPECT_TRUE(s.entry.filters.Any());
        packed.push_back(s.data);
      }
      EXPECT_EQ(UnpackEntries(packed, {file.size(), file.size()}, solid),
                std::vector<Bytes>({file, file}));
      EntryPacker alone(PackMethod::kAuto, level, false, "");
      alone.SetPpmOptions(8, 8);
      Bytes without = Joined({head, end});
      EXPECT_LT(packed[0].size(), PackInPieces(alone, without, 50000).data.size() + 1000);
    }
  }
}

}  // namespace
