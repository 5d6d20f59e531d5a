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
#include "tests/support/sample_files.h"
#include "unpack/byte_source.h"
#include "unpack/standard_filters.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

using sample::Words;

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
  u.SetOutputLimit(limit);
  u.Unpack(29, solid);
  return io.out;
}

Bytes UnpackOne(const Bytes& packed, uint64_t limit) {
  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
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

// The model decodes from any byte source, without the LZ decoder around it: the symbols the
// encoder coded come back one by one, the escape byte among them (read here as data).
TEST(PpmEncoderTest, TheModelAloneDecodesFromMemory) {
  Bytes data = Words(20000, 7);
  data.push_back(2);  // the default escape byte, coded here as a plain symbol
  PpmEncoder e(6, 1);
  Bytes packed;
  e.StartBlock(true, -1, packed);
  for (uint8_t b : data) e.EncodeSymbol(b, packed);
  e.FlushCoder(packed);

  MemoryByteSource input(packed.data(), packed.size());
  PpmModel m;
  uint8_t escape = 2;
  ASSERT_TRUE(m.StartBlock(input, escape));
  Bytes decoded;
  for (size_t i = 0; i < data.size(); i++) decoded.push_back(static_cast<uint8_t>(m.DecodeByte()));
  EXPECT_EQ(decoded, data);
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
  u.Init();
  EXPECT_EQ(Unpack(u, io, packed, data.size()), data);
  EXPECT_EQ(u.Ppm().restarts, encoderRestarts);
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
    u.Init();
    u.Ppm().alloc.refuseAfter = refuse;
    EXPECT_EQ(Unpack(u, io, packed, data.size()), data) << refuse;
    EXPECT_EQ(u.Ppm().restarts, 2u) << refuse;
  }
}

TEST(PpmEncoderTest, SolidFilesCarryTheModelAcross) {
  Bytes files[] = {Words(50000, 1), Words(20000, 2), Bytes(), Words(30000, 3)};
  PpmEncoder e(6, 8);
  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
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

// Builds a stream of LZ and PPM blocks and the bytes it must decode to.
struct MixedStream {
  Bytes packed;
  Bytes expected;
  PpmEncoder ppm{4, 1};
  Bytes ppmOut;

  void Lz(const char* text, bool ppmFollows) {
    LzTestStream s;
    s.Tables(LzTestStream::FullTables());
    s.Literals(text);
    if (ppmFollows)
      s.NewTablesFollow();
    else
      s.EndOfFile(true);
    Bytes b = s.Finish();
    packed.insert(packed.end(), b.begin(), b.end());
    expected.insert(expected.end(), text, text + std::strlen(text));
  }
  void Symbols(const Bytes& symbols) {
    for (uint8_t b : symbols) ppm.EncodeSymbol(b, ppmOut);
  }
  void Text(const char* text) { Text(Bytes(text, text + std::strlen(text))); }
  void Text(const Bytes& b) {
    ppm.Encode(b.data(), b.size(), ppmOut);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  void Copy(uint32_t length, uint32_t distance) {
    for (uint32_t i = 0; i < length; i++) expected.push_back(expected[expected.size() - distance]);
  }
  void EndPpm() {
    packed.insert(packed.end(), ppmOut.begin(), ppmOut.end());
    ppmOut.clear();
  }
};

TEST(PpmStreamTest, EveryEscapeSequenceAndBlockSwitch) {
  MixedStream m;
  m.Lz("lz first, ", true);
  // A new model that also changes the escape byte to 'E'.
  m.ppm.StartBlock(true, 'E', m.ppmOut);
  m.Text("Every Escaped E stays. ");  // escape 1 after each E
  const uint8_t e = 'E';
  m.Symbols({e, 7});  // an unknown code: the escape byte, the code dropped
  m.expected.push_back('E');
  m.Symbols({e, 5, 3});  // the last byte 3 + 4 more times
  m.Copy(7, 1);
  m.Symbols({e, 4, 0, 0, 3, 0});  // 32 bytes from distance 5
  m.Copy(32, 5);
  m.Text(Words(300, 2));
  m.Symbols({e, 4, 0, 1, 0, 255});  // the longest copy, 287 bytes from 258 back
  m.Copy(287, 258);
  m.Text("then LZ again: ");
  m.ppm.EndBlock(m.ppmOut);  // escape 0: a new block header follows
  m.EndPpm();
  m.Lz("lz second, ", true);
  // The model and the escape byte carry over into a block without reset.
  m.ppm.StartBlock(false, -1, m.ppmOut);
  m.Text("the same model. End.");
  m.ppm.EndFile(m.ppmOut);
  m.EndPpm();
  Bytes trailing = {0xDE, 0xAD};  // after the end of the file nothing more is read
  m.packed.insert(m.packed.end(), trailing.begin(), trailing.end());

  Bytes got = UnpackOne(m.packed, m.expected.size());
  EXPECT_EQ(got.size(), m.expected.size());
  for (size_t i = 0; i < got.size() && i < m.expected.size(); i++)
    if (got[i] != m.expected[i]) {
      ADD_FAILURE() << "first difference at " << i;
      break;
    }
  // A limit below the size clips the output.
  Bytes clipped = UnpackOne(m.packed, 100);
  EXPECT_EQ(clipped, Bytes(m.expected.begin(), m.expected.begin() + 100));
}

TEST(PpmStreamTest, ANonSolidFileStartsWithTheDefaultEscapeAgain) {
  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
  PpmEncoder e(5, 2);
  Bytes first;
  e.StartBlock(true, 'x', first);
  Bytes text = {'a', 'x', 2, 'b'};
  e.Encode(text.data(), text.size(), first);
  e.EndFile(first);
  EXPECT_EQ(Unpack(u, io, first, text.size()), text);
  EXPECT_EQ(u.ppmEscape, 'x');
  Bytes second = Pack(e, text);  // non-solid: escape 2 again, encoded as such
  EXPECT_EQ(Unpack(u, io, second, text.size()), text);
  EXPECT_EQ(u.ppmEscape, 2);
}

TEST(PpmStreamTest, FiltersInsidePpmBlocks) {
  Bytes table(3000);
  for (size_t i = 0; i < table.size(); i++) table[i] = static_cast<uint8_t>(i * 3 + (i / 7));
  Bytes filtered(table.size());
  EncodeDelta(table.data(), filtered.data(), static_cast<uint32_t>(table.size()), 1);

  FilterRecord r;
  r.number = 0;
  r.code = &StandardFilterCode(StandardFilter::kDelta);
  r.blockLength = static_cast<uint32_t>(table.size());
  r.registers = RecordRegisters(StandardFilter::kDelta, r.blockLength, 1);

  for (bool recognise : {true, false}) {
    PpmEncoder e(6, 4);
    Bytes out;
    e.BeginFile(false, out);
    Bytes head = Words(500, 1);
    e.Encode(head.data(), head.size(), out);
    e.AddFilter(r, out);
    e.Encode(filtered.data(), filtered.size(), out);
    // A second use of the definition, by number only.
    FilterRecord again = r;
    again.code = nullptr;
    e.AddFilter(again, out);
    e.Encode(filtered.data(), filtered.size(), out);
    e.EndFile(out);

    Bytes want = head;
    want.insert(want.end(), table.begin(), table.end());
    want.insert(want.end(), table.begin(), table.end());
    MemoryUnpackStream io(out);
    Unpacker u(io);
    u.Init();
    u.RecogniseStandardFilters(recognise);
    u.SetOutputLimit(want.size());
    u.Unpack(29, false);
    EXPECT_EQ(io.out, want) << recognise;
  }
}

// The main loop's checks between PPM bytes: the window's end and the flush of a nearly full
// window (a stream longer than the window), and refills of input arriving in small pieces.
TEST(PpmStreamTest, TheWindowWrapsAndInputArrivesInPieces) {
  const struct {
    const char* name;
    size_t size;
    int kind;  // as in Sample
    size_t piece;
  } cases[] = {
      {"window filled and wrapped", (4u << 20) + 300000, 2, SIZE_MAX},
      {"a byte of input at a time", 60000, 0, 1},
      {"odd pieces, escapes", 200000, 3, 777},
  };
  for (const auto& c : cases) {
    Bytes data = Sample({c.name, 6, 4, c.size, c.kind});
    PpmEncoder e(6, 4);
    Bytes packed = Pack(e, data);
    MemoryUnpackStream io(packed);
    io.piece = c.piece;
    Unpacker u(io);
    u.Init();
    u.SetOutputLimit(data.size());
    u.Unpack(29, false);
    EXPECT_TRUE(io.out == data) << c.name << ": " << io.out.size() << " of " << data.size();
  }
}

// A failed read ends decoding there: what came out is right as far as it goes and stops about
// where the input did, instead of decoding stale bytes up to the limit.
TEST(PpmStreamTest, AFailedReadEndsDecoding) {
  Bytes data = Words(200000, 5);
  PpmEncoder e(6, 4);
  Bytes packed = Pack(e, data);
  packed.resize(packed.size() / 2);
  MemoryUnpackStream io(packed);
  io.failAtEnd = true;
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(data.size());
  u.Unpack(29, false);
  ASSERT_GT(io.out.size(), data.size() / 4);
  ASSERT_LT(io.out.size(), data.size() * 3 / 4);
  EXPECT_TRUE(io.out == Bytes(data.begin(), data.begin() + io.out.size()));
}

TEST(PpmStreamTest, DamagedStreamsEndWithoutLeavingTheBuffers) {
  Bytes data = Words(20000, 8);
  PpmEncoder e(8, 1);
  Bytes packed = Pack(e, data);
  std::mt19937 rng(99);
  for (int round = 0; round < 200; round++) {
    Bytes bad = packed;
    int flips = 1 + round % 4;
    for (int k = 0; k < flips; k++) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    if (round % 5 == 0) bad.resize(rng() % bad.size());
    Bytes out = UnpackOne(bad, data.size());
    EXPECT_LE(out.size(), data.size());
  }
  // A stop header: order 1 drops the model and the block fails.
  Bytes stop;
  PpmEncoder::WriteStopHeader(stop);
  EXPECT_TRUE(UnpackOne(stop, 10).empty());
}

}  // namespace
