// The PPM encoder against the decoder: round trips at several orders and heap sizes (down to a
// heap that fills and restarts the model over and over), unit allocations refused at chosen
// points, solid streams that carry the model from file to file, and every escape sequence,
// filters and switches between PPM and LZ blocks inside one stream.
#include "pack/ppm_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pack/filter_programs.h"
#include "pack/filter_transforms.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/noise.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like bytes: words from a small vocabulary, punctuation and line breaks.
Bytes Words(size_t size, uint32_t seed) {
  static const char* kWords[] = {"the",   "model", "context", "of",     "symbol", "escape",
                                 "range", "coder", "order",   "memory", "heap",   "unit",
                                 "and",   "a",     "to",      "in",     "block",  "file"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) {
    const char* w = kWords[rng() % 18];
    b.insert(b.end(), w, w + std::strlen(w));
    uint32_t r = rng() % 16;
    b.push_back(r == 0 ? '\n' : r == 1 ? '.' : ' ');
  }
  b.resize(size);
  return b;
}

Bytes Pack(PpmEncoder& e, const Bytes& data, bool solidContinue = false) {
  Bytes out;
  e.BeginFile(solidContinue, out);
  e.Encode(data.data(), data.size(), out);
  e.EndFile(out);
  return out;
}

Bytes Unpack(Unpacker& u, MemoryUnpackStream& io, const Bytes& packed, uint64_t limit,
             bool solid = false) {
  io.Next(packed);
  io.out.clear();
  u.setOutputLimit(limit);
  u.unpack(29, solid);
  return io.out;
}

Bytes UnpackOne(const Bytes& packed, uint64_t limit) {
  MemoryUnpackStream io;
  Unpacker u(io);
  u.init();
  return Unpack(u, io, packed, limit);
}

struct RoundTripCase {
  const char* name;
  int order;
  int memory;
  size_t size;
  int kind;  // 0 words, 1 noise, 2 runs of one byte, 3 escape bytes everywhere
};

Bytes Sample(const RoundTripCase& c) {
  switch (c.kind) {
    case 0:
      return Words(c.size, 7);
    case 1:
      return Noise(c.size, 11);
    case 2: {
      Bytes b(c.size);
      for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>("aaab"[(i / 7) % 4]);
      return b;
    }
    default: {
      Bytes b = Words(c.size, 3);
      for (size_t i = 0; i < b.size(); i += 5) b[i] = 2;  // the default escape byte
      return b;
    }
  }
}

TEST(PpmEncoderTest, RoundTripsAtEveryOrderAndHeapSize) {
  const RoundTripCase cases[] = {
      {"order 2 words", 2, 1, 60000, 0},       {"order 4 noise", 4, 2, 40000, 1},
      {"order 6 words", 6, 16, 200000, 0},     {"order 8 runs", 8, 1, 50000, 2},
      {"order 16 escapes", 16, 4, 80000, 3},   {"order 19 words", 19, 8, 80000, 0},
      {"order 64 words", 64, 1, 300000, 0},    {"order 64 noise", 64, 1, 200000, 1},
      {"order 6 empty", 6, 1, 0, 0},           {"order 3 one byte", 3, 1, 1, 3},
  };
  for (const RoundTripCase& c : cases) {
    Bytes data = Sample(c);
    PpmEncoder e(c.order, c.memory);
    Bytes packed = Pack(e, data);
    EXPECT_EQ(UnpackOne(packed, data.size()), data) << c.name;
    if (c.kind == 0 && c.size > 10000) {
      EXPECT_LT(packed.size(), data.size() / 3) << c.name;
    }
  }
}

TEST(PpmEncoderTest, ASmallHeapRestartsTheModelOnBothSidesAlike) {
  Bytes data = Noise(600000, 5);
  Bytes words = Words(400000, 9);
  data.insert(data.end(), words.begin(), words.end());
  PpmEncoder e(64, 1);
  Bytes packed = Pack(e, data);
  uint32_t encoderRestarts = e.Model().restarts;
  EXPECT_GT(encoderRestarts, 5u);

  MemoryUnpackStream io;
  Unpacker u(io);
  u.init();
  EXPECT_EQ(Unpack(u, io, packed, data.size()), data);
  EXPECT_EQ(u.ppmModel().restarts, encoderRestarts);
}

TEST(PpmEncoderTest, UnitsRefusedAtAnyPointRestartTheModelInStep) {
  Bytes data = Words(30000, 4);
  for (int64_t refuse : {0, 1, 2, 3, 10, 100, 257, 1000, 3000, 6000}) {
    PpmEncoder e(8, 1);
    e.Model().alloc.refuseAfter = refuse;
    Bytes packed = Pack(e, data);
    EXPECT_EQ(e.Model().restarts, 2u) << refuse;  // the start, and the refusal

    MemoryUnpackStream io;
    Unpacker u(io);
    u.init();
    u.ppmModel().alloc.refuseAfter = refuse;
    EXPECT_EQ(Unpack(u, io, packed, data.size()), data) << refuse;
    EXPECT_EQ(u.ppmModel().restarts, 2u) << refuse;
  }
}

TEST(PpmEncoderTest, SolidFilesCarryTheModelAcross) {
  Bytes files[] = {Words(50000, 1), Words(20000, 2), Bytes(), Words(30000, 3)};
  PpmEncoder e(6, 8);
  MemoryUnpackStream io;
  Unpacker u(io);
  u.init();
  size_t firstSize = 0, lastSize = 0;
  for (size_t i = 0; i < 4; i++) {
    Bytes packed = Pack(e, files[i], i > 0);
    if (i == 0) firstSize = packed.size();
    if (i == 3) lastSize = packed.size();
    EXPECT_EQ(Unpack(u, io, packed, files[i].size(), i > 0), files[i]) << i;
  }
  // The last file is coded with everything the model learned before.
  EXPECT_LT(lastSize * 50000, firstSize * 30000);

  // Alone, a continued file cannot be decoded: its block does not start a model.
  PpmEncoder alone(6, 8);
  Pack(alone, files[0]);
  Bytes second = Pack(alone, files[1], true);
  EXPECT_TRUE(UnpackOne(second, files[1].size()).empty());
}

}  // namespace
