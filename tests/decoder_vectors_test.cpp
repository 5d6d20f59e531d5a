// The decoder against committed vectors (tests/vectors/, written once by
// make_decoder_vectors.cpp): packed streams of every method, level family and filter, each
// with the SHA-256 of the bytes it must decode to. They keep old archives readable: a decoder
// change that reads any of them differently fails here, while the encoders may change freely.
// Every stream is decoded with the standard filters run natively and again interpreted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sha256.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string VectorDir() {
#ifdef _WIN32
  return std::string("Z:") + KELVOX_SOURCE_DIR + "/tests/vectors";  // Wine's drive for '/'
#else
  return std::string(KELVOX_SOURCE_DIR) + "/tests/vectors";
#endif
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Vector {
  std::string file;
  int version = 0;
  bool solid = false;
  uint64_t size = 0;
  std::string sha256;
};

std::vector<Vector> ReadList() {
  std::vector<Vector> list;
  std::ifstream in(VectorDir() + "/vectors.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Vector v;
    std::string kind;
    fields >> v.file >> v.version >> kind >> v.size >> v.sha256;
    v.solid = kind == "solid";
    list.push_back(v);
  }
  return list;
}

class Stream : public UnpackStream {
 public:
  Bytes packed;
  size_t at = 0;
  Bytes out;
  int ReadPacked(uint8_t* buffer, int size) override {
    size_t n = std::min(packed.size() - at, static_cast<size_t>(size));
    std::memcpy(buffer, packed.data() + at, n);
    at += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* data, size_t size) override {
    out.insert(out.end(), data, data + size);
  }
};

TEST(DecoderVectorsTest, Sha256OfPublishedMessages) {
  const std::string abc = "abc";
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(sha256::Hex(nullptr, 0),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256::Hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256::Hex(reinterpret_cast<const uint8_t*>(two.data()), two.size()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(DecoderVectorsTest, EveryVectorDecodesToItsHash) {
  const std::vector<Vector> list = ReadList();
  ASSERT_GE(list.size(), 20u) << "the list in " << VectorDir() << " is missing or short";
  for (bool native : {true, false}) {
    Stream io;
    Unpacker u(io);
    u.Init();
    u.RecogniseStandardFilters(native);
    for (const Vector& v : list) {
      SCOPED_TRACE(v.file + (native ? " (native filters)" : " (interpreted filters)"));
      io.packed = ReadFile(VectorDir() + "/" + v.file);
      ASSERT_FALSE(io.packed.empty());
      io.at = 0;
      io.out.clear();
      u.SetOutputLimit(v.size);
      u.Unpack(v.version, v.solid);
      EXPECT_EQ(io.out.size(), v.size);
      EXPECT_EQ(sha256::Hex(io.out), v.sha256);
      EXPECT_FALSE(u.Damaged());
    }
  }
}

}  // namespace
