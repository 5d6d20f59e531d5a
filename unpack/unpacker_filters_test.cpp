// Filter records in LZ streams built symbol by symbol: definitions reused by number or by the
// last number, the reset of number 0, the run count and written count a program sees, block
// lengths taken from the previous use, chained filters, blocks across the window's wrap,
// filters pending from one solid file into the next, output ranges outside the machine,
// malformed records and the bounds on what a stream can make the decoder hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pack/filter_assembler.h"
#include "pack/filter_code.h"
#include "pack/filter_record.h"
#include "pack/filter_transforms.h"
#include "tests/support/lz_test_stream.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// XORs the block in place with the low byte of R0: a program no decoder knows.
const char kXor[] = R"(
        sub   r1, r1
loop:   cmp   r1, r4
        jae   @end
        xor.b [r1], r0
        inc   r1
        jmp   loop
)";
// Writes the run count (R5) and the low byte of the written count (R6) over the block's first
// two bytes.
const char kCounts[] = R"(
        mov.b [#0], r5
        mov.b [#1], r6
)";
// Moves the output range to the given position (R0) and size (R1).
const char kRange[] = R"(
        mov   [r3+0x20], r0
        mov   [r3+0x1C], r1
)";

const Bytes& Program(const char* source) {
  static std::vector<std::pair<const char*, Bytes>> built;
  for (const auto& b : built)
    if (b.first == source) return b.second;
  built.emplace_back(source, BuildFilterCode(source, {}));
  return built.back().second;
}

FilterRegisters R0(uint32_t v, uint32_t r1 = 0) {
  FilterRegisters r;
  r.mask = 3;
  r.values[0] = v;
  r.values[1] = r1;
  return r;
}

class FilterStream {
 public:
  FilterStream() { s.Tables(LzTestStream::FullTables()); }
  void Record(const FilterRecord& r) {
    s.Sym(lz::kFilterRecord);
    WriteFilterRecord(s.w, r);
  }
  void Literals(const Bytes& b) {
    for (uint8_t x : b) s.Sym(x);
  }
  Bytes Finish(bool keepTables = true) {
    s.EndOfFile(keepTables);
    return s.Finish();
  }
  LzTestStream s;
};

FilterRecord Define(uint32_t number, const char* source, uint32_t length,
                    FilterRegisters regs = FilterRegisters()) {
  FilterRecord r;
  r.number = number;
  r.code = &Program(source);
  r.blockLength = length;
  r.registers = regs;
  return r;
}

FilterRecord Use(uint32_t number, uint32_t length, FilterRegisters regs = FilterRegisters()) {
  FilterRecord r;
  r.number = number;
  r.blockLength = length;
  r.registers = regs;
  return r;
}

Bytes Xor(Bytes b, uint8_t key) {
  for (auto& x : b) x ^= key;
  return b;
}

Bytes Decode(const Bytes& packed, uint64_t limit = UINT64_MAX) {
  MemoryUnpackStream io(packed);
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(limit);
  u.Unpack(29, false);
  return io.out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kA = {'a', 'b', 'c', 'd', 'e', 'f'};
const Bytes kB = {'g', 'h', 'i', 'j'};

TEST(UnpackerFiltersTest, DefinitionsReusedByNumberAndByTheLastNumber) {
  FilterStream f;
  f.Literals({'x'});
  f.Record(Define(0, kXor, 6, R0(1)));
  f.Literals(kA);
  f.Record(Define(1, kCounts, 4));
  f.Literals(kB);
  f.Record(Use(0, 4, R0(2)));  // filter 0 again, no byte code
  f.Literals(kB);
  FilterRecord last = Use(0, 6, R0(3));
  last.giveNumber = false;  // the number of the record before
  f.Record(last);
  f.Literals(kA);
  f.Record(Use(1, 4));  // second use of filter 1: run count 1; 21 bytes written before it
  f.Literals(kB);
  Bytes expected = Cat({{'x'}, Xor(kA, 1), {0, 7, 'i', 'j'}, Xor(kB, 2), Xor(kA, 3),
                        {1, 21, 'i', 'j'}});
  EXPECT_EQ(Decode(f.Finish()), expected);
}

TEST(UnpackerFiltersTest, NumberZeroResetsEveryDefinition) {
  FilterStream f;
  f.Record(Define(0, kXor, 6, R0(1)));
  f.Literals(kA);
  f.Record(Define(1, kXor, 4, R0(2)));
  f.Literals(kB);
  FilterRecord reset = Define(0, kCounts, 4);  // filter 0 anew, another program
  reset.reset = true;
  f.Record(reset);
  f.Literals(kB);
  f.Record(Use(0, 4));  // the new filter 0
  f.Literals(kB);
  f.Record(Use(1, 4, R0(2)));  // filter 1 is gone: a new number needs byte code
  f.Literals(kB);
  // The reset drops the filters still pending too (none has run: there was no flush), so the
  // first blocks are written as they are. The last record reads a byte-code size of 0 from
  // its missing code and stops decoding.
  Bytes expected = Cat({kA, kB, {0, 10, 'i', 'j'}, {1, 14, 'i', 'j'}});
  EXPECT_EQ(Decode(f.Finish()), expected);

  // A number beyond the definitions stops decoding too.
  FilterStream g;
  g.Record(Define(0, kXor, 2, R0(1)));
  g.Literals({'p', 'q'});
  g.Record(Use(5, 2));
  g.Literals({'r', 's'});
  EXPECT_EQ(Decode(g.Finish()), (Bytes{'p' ^ 1, 'q' ^ 1}));
}

TEST(UnpackerFiltersTest, LengthsOffsetsAndGlobalData) {
  FilterStream f;
  f.Literals({'1', '2'});
  FilterRecord ahead = Define(0, kXor, 3, R0(1));
  ahead.blockOffset = 2;  // the block starts two bytes on
  f.Record(ahead);
  f.Literals({'3', '4', '5', '6', '7'});
  FilterRecord again = Use(0, 0, R0(2));
  again.giveLength = false;  // the last length of filter 0: 3
  f.Record(again);
  f.Literals({'8', '9', 'A', 'B'});
  Bytes expected = {'1', '2', '3', '4', '5' ^ 1, '6' ^ 1, '7' ^ 1, '8' ^ 2, '9' ^ 2, 'A' ^ 2, 'B'};
  EXPECT_EQ(Decode(f.Finish()), expected);

  // Offsets sent past 258, and extra global data after the fixed words.
  const char* kGlobal = "mov.b r1, [#0x3C040]\nmov.b [#0], r1\n";
  FilterStream g;
  FilterRecord far = Define(0, kGlobal, 2);
  far.blockOffset = 300;
  far.startPast258 = true;
  far.globalData = {0x5A, 1, 2};
  g.Record(far);
  Bytes run(302, 'z');
  g.Literals(run);
  run[300] = 0x5A;
  EXPECT_EQ(Decode(g.Finish()), run);
}

TEST(UnpackerFiltersTest, ChainedFiltersRunOnTheFirstOutput) {
  // Two records for the same block whose second length is the first one's output size.
  FilterStream f;
  f.Record(Define(0, kXor, 4, R0(0x10)));
  f.Record(Define(1, kXor, 4, R0(0x01)));
  f.Literals(kB);
  EXPECT_EQ(Decode(f.Finish()), Xor(kB, 0x11));
}

TEST(UnpackerFiltersTest, OutputOutsideTheMachineIsEmpty) {
  FilterStream f;
  f.Literals({'<'});
  f.Record(Define(0, kRange, 4, R0(0x3FFF0, 0x10)));  // 0x3FFF0 + 0x10 reaches 0x40000
  f.Literals(kB);
  f.Record(Use(0, 4, R0(0x3FFEF, 0x10)));  // ends at 0x3FFFF: written
  f.Literals(kB);
  f.Literals({'>'});
  Bytes out = Decode(f.Finish());
  ASSERT_EQ(out.size(), 1u + 0x10 + 1);
  EXPECT_EQ(out.front(), '<');
  EXPECT_EQ(out.back(), '>');
}

TEST(UnpackerFiltersTest, FilterOutputIsClippedToTheFileSize) {
  // A program may make its output longer than its block; what passes the file's size is not
  // written (a stored file never relies on it), though the written count takes all of it.
  FilterStream f;
  f.Literals({'<'});
  f.Record(Define(0, kRange, 4, R0(0x100, 0x1000)));
  f.Literals(kB);
  f.Record(Define(1, kCounts, 2));
  f.Literals({'x', 'y'});
  Bytes packed = f.Finish();
  EXPECT_EQ(Decode(packed).size(), 1u + 0x1000 + 2);
  Bytes clipped = Decode(packed, 10);
  EXPECT_EQ(clipped.size(), 10u);
  EXPECT_EQ(clipped.front(), '<');
}

TEST(UnpackerFiltersTest, ProgramWithWrongCheckByteWritesTheBlock) {
  Bytes code = Program(kXor);
  code[0] ^= 0x40;
  FilterRecord r = Use(0, 4, R0(1));
  r.code = &code;
  FilterStream f;
  f.Record(r);
  f.Literals(kB);
  EXPECT_EQ(Decode(f.Finish()), kB);
}

TEST(UnpackerFiltersTest, BlockAcrossTheWindowWrap) {
  // About 4 MiB of runs, then a filtered block that starts 8 bytes before the window's end.
  FilterStream f;
  f.Literals({'q'});
  size_t written = 1;
  const size_t blockStart = lz::kWindowSize - 8;
  while (written + 258 <= blockStart) {
    f.s.LongMatch(255, 1);
    written += 258;
  }
  Bytes filler(blockStart - written, 'q');
  f.Literals(filler);
  Bytes block(20);
  for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<uint8_t>('A' + i);
  f.Record(Define(0, kXor, 20, R0(0x20)));
  f.Literals(block);
  f.Literals({'!'});
  Bytes out = Decode(f.Finish());
  ASSERT_EQ(out.size(), blockStart + 21);
  EXPECT_EQ(Bytes(out.begin() + blockStart, out.begin() + blockStart + 20), Xor(block, 0x20));
  EXPECT_EQ(out.back(), '!');
  EXPECT_EQ(out[blockStart - 1], 'q');
}

// Our E8 program on a block that wraps around the window's end, at a file offset past 4 MiB:
// the native routine and the interpreted byte code give the original bytes back.
TEST(UnpackerFiltersTest, StandardFilterAcrossTheWindowWrap) {
  FilterStream f;
  f.Literals({'q'});
  size_t written = 1;
  const size_t blockStart = lz::kWindowSize - 100;
  while (written + 258 <= blockStart) {
    f.s.LongMatch(255, 1);
    written += 258;
  }
  f.Literals(Bytes(blockStart - written, 'q'));
  Bytes original(300, 0x90);
  for (size_t i = 10; i + 5 < original.size(); i += 37) {
    original[i] = 0xE8;
    Store32(&original[i + 1], static_cast<uint32_t>(0x1234 - i));
  }
  Bytes coded = original;
  ASSERT_TRUE(EncodeCalls(coded.data(), 300, static_cast<uint32_t>(blockStart), false));
  FilterRecord r;
  r.code = &StandardFilterCode(StandardFilter::kE8Call);
  r.blockLength = 300;
  f.Record(r);
  f.Literals(coded);
  Bytes packed = f.Finish();
  for (bool interpret : {false, true}) {
    MemoryUnpackStream io(packed);
    Unpacker u(io);
    u.Init();
    u.RecogniseStandardFilters(!interpret);
    u.SetOutputLimit(UINT64_MAX);
    u.Unpack(29, false);
    ASSERT_EQ(io.out.size(), blockStart + 300);
    EXPECT_TRUE(Bytes(io.out.begin() + blockStart, io.out.end()) == original) << interpret;
  }
}

TEST(UnpackerFiltersTest, BlockInTheWindowsNextCycle) {
  // Literals from just before the first flush, which comes when fewer than 260 bytes are left
  // ahead: at 4 MiB - 259 exactly. Ten bytes later a record names the write position, which
  // lies ahead of the decoder only in the window's next cycle: the flush before that cycle
  // must skip it, and the block filtered is the one 4 MiB on.
  const uint32_t flushAt = lz::kWindowSize - 259;
  FilterStream f;
  Bytes model = {'q'};
  f.Literals({'q'});
  while (model.size() + 258 < flushAt - 300) {
    f.s.LongMatch(255, 1);
    model.resize(model.size() + 258, 'q');
  }
  auto literals = [&](size_t until) {
    while (model.size() < until) {
      uint8_t b = static_cast<uint8_t>('a' + model.size() % 26);
      f.Literals({b});
      model.push_back(b);
    }
  };
  literals(flushAt + 10);
  FilterRecord ahead = Define(0, kXor, 20, R0(0x20));
  ahead.blockOffset = lz::kWindowSize - 10;  // back to the write position, a cycle on
  f.Record(ahead);
  while (model.size() + 258 < flushAt + lz::kWindowSize - 300) {
    f.s.LongMatch(255, 1);
    model.resize(model.size() + 258, model.back());
  }
  literals(flushAt + lz::kWindowSize + 40);
  Bytes expected = model;
  for (size_t i = flushAt + lz::kWindowSize; i < flushAt + lz::kWindowSize + 20; i++)
    expected[i] ^= 0x20;
  Bytes out = Decode(f.Finish());
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(UnpackerFiltersTest, FilterPendingIntoTheNextSolidFile) {
  // The first file ends with a record for a block that the second file decodes; the second
  // file's written count starts at 0.
  FilterStream f;
  f.Literals({'o', 'n', 'e'});
  f.Record(Define(0, kCounts, 4));
  Bytes first = f.Finish();
  f.Literals({'t', 'w', 'o', '!', '?'});
  Bytes second = f.Finish();

  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
  io.Next(first);
  u.SetOutputLimit(3);
  u.Unpack(29, false);
  EXPECT_EQ(io.out, (Bytes{'o', 'n', 'e'}));
  io.Next(second);
  io.out.clear();
  u.SetOutputLimit(5);
  u.Unpack(29, true);
  EXPECT_EQ(io.out, (Bytes{0, 0, 'o', '!', '?'}));
}

// A record framed by hand: flags | 7, a 16-bit length and the fields.
void RawRecord(FilterStream& f, uint8_t flags, LzBitWriter& fields) {
  fields.Align();
  f.s.Sym(lz::kFilterRecord);
  f.s.Bits(flags | 7, 8);
  f.s.Bits(static_cast<uint32_t>(fields.bytes.size()), 16);
  for (uint8_t b : fields.bytes) f.s.Bits(b, 8);
}

// The framing of PPM blocks: every byte from the model, lengths in one or two bytes.
TEST(UnpackerFiltersTest, PpmRecordFraming) {
  FilterRecord r = Define(0, kXor, 4, R0(0x20));
  uint8_t first;
  Bytes body = FilterRecordBytes(r, &first);
  ASSERT_GT(body.size(), 7u + 0u);
  const struct {
    const char* what;
    Bytes bytes;
    bool ok;
  } cases[] = {
      // length - 7 in one byte
      {"8-bit length", Cat({{static_cast<uint8_t>(first | 6),
                             static_cast<uint8_t>(body.size() - 7)}, body}), true},
      // the length in two bytes, high first
      {"16-bit length", Cat({{static_cast<uint8_t>(first | 7), 0,
                              static_cast<uint8_t>(body.size())}, body}), true},
      // the model fails inside the record
      {"cut short", Cat({{static_cast<uint8_t>(first | 6),
                          static_cast<uint8_t>(body.size() - 7)},
                         Bytes(body.begin(), body.end() - 1)}), false},
  };
  for (const auto& c : cases) {
    MemoryUnpackStream io;
    Unpacker u(io);
    u.Init();
    u.SetOutputLimit(100);
    size_t at = 0;
    bool ok = u.ReadFilterRecordPpm(
        [&]() { return at < c.bytes.size() ? static_cast<int>(c.bytes[at++]) : -1; });
    EXPECT_EQ(ok, c.ok) << c.what;
    if (!ok) continue;
    EXPECT_EQ(at, c.bytes.size()) << c.what;
    // The block at the decode position: four bytes decoded, then flushed through the filter.
    std::memcpy(u.window, kB.data(), 4);
    u.decodePos = 4;
    u.FlushWindow();
    EXPECT_EQ(io.out, Xor(kB, 0x20)) << c.what;
  }
}

TEST(UnpackerFiltersTest, MalformedRecordsStopDecoding) {
  // A new filter with a byte-code size of 0 or 0x10000, extra global data of 0x10000 bytes.
  const struct {
    const char* what;
    uint8_t flags;
    uint32_t codeSize;
    uint32_t globalSize;
  } cases[] = {{"empty byte code", 0xA0, 0, 0},
               {"byte code too long", 0xA0, 0x10000, 0},
               {"global data too long", 0xA8, 0, 0x10000}};
  for (const auto& c : cases) {
    LzBitWriter fields;
    WriteFilterNumber(fields, 1);  // filter 0
    WriteFilterNumber(fields, 0);  // offset
    WriteFilterNumber(fields, 4);  // length
    const Bytes& code = Program(kXor);
    if (c.globalSize == 0) {
      WriteFilterNumber(fields, c.codeSize);
    } else {
      WriteFilterNumber(fields, static_cast<uint32_t>(code.size()));
      for (uint8_t b : code) fields.Put(b, 8);
      WriteFilterNumber(fields, c.globalSize);
    }
    FilterStream f;
    f.Literals({'a'});
    RawRecord(f, c.flags, fields);
    f.Literals({'b', 'c', 'd', 'e'});
    EXPECT_EQ(Decode(f.Finish()), (Bytes{'a'})) << c.what;
  }
}

TEST(UnpackerFiltersTest, BoundsOnDefinitionsAndPendingFilters) {
  // Every record defines a new filter: the 1025th stops decoding.
  {
    FilterStream f;
    for (uint32_t i = 0; i < 1030; i++) {
      f.Record(Define(i, kXor, 1, R0(1)));
      f.Literals({'a'});
    }
    EXPECT_EQ(Decode(f.Finish()).size(), 1024u);
  }
  // Every record queues a filter on one byte; none runs before the final flush, so the
  // 8193rd record would be the 8193rd pending filter.
  {
    FilterStream f;
    f.Record(Define(0, kXor, 1, R0(1)));
    f.Literals({'a'});
    for (uint32_t i = 1; i < 8200; i++) {
      f.Record(Use(0, 1, R0(1)));
      f.Literals({'a'});
    }
    Bytes out = Decode(f.Finish());
    EXPECT_EQ(out, Bytes(8192, 'a' ^ 1));
  }
}

}  // namespace
