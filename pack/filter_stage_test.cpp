// The encoder's filter stage on synthetic files: the filters it chooses, round trips through the
// decoder with the standard filters run natively and run as our byte code, solid streams that
// reuse definitions, input in pieces, and the stage switched off.
#include "pack/filter_stage.h"

#include <gtest/gtest.h>

#include "pack/entry_packer.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/sample_files.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes files packed one after another (solid when asked), natively or with the byte code
// interpreted.
std::vector<Bytes> DecodeFiles(const std::vector<PackedEntry>& packed,
                               const std::vector<size_t>& sizes, bool interpret) {
  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
  u.RecogniseStandardFilters(!interpret);
  std::vector<Bytes> out;
  for (size_t i = 0; i < packed.size(); i++) {
    io.Next(packed[i].data);
    io.out.clear();
    u.SetOutputLimit(sizes[i]);
    u.Unpack(29, (packed[i].flags & kFileSolid) != 0);
    out.push_back(io.out);
  }
  return out;
}

struct Sample {
  const char* name;
  Bytes data;
  std::vector<StandardFilter> expected;  // filters that must be among those used
};

std::vector<Sample> Samples() {
  return {
      {"x86", sample::X86Like(600000, 1), {StandardFilter::kE8Call}},
      {"wav 16-bit stereo", sample::Wav(60000, 2, 16, 2), {StandardFilter::kDelta}},
      // A clean tone: the audio filter's second-order prediction leaves far less than Delta.
      {"wav 8-bit mono", sample::Wav(150000, 1, 8, 3, 0.05, 0), {StandardFilter::kAudio}},
      {"bmp 24-bit", sample::Bmp(300, 200, 24, 4), {StandardFilter::kRgbImage}},
      {"bmp 32-bit", sample::Bmp(211, 150, 32, 5), {StandardFilter::kDelta}},
      {"table", sample::Table(20000, 12, 6), {StandardFilter::kDelta}},
      {"wav header only", Bytes(sample::Wav(0, 2, 16, 7)), {}},
      {"small x86", sample::X86Like(3000, 8), {}},
  };
}

TEST(FilterStageTest, FilesComeBackNativelyAndInterpreted) {
  for (const Sample& s : Samples()) {
    EntryPacker packer(PackMethod::kLz, 3, false, "");
    PackedEntry packed = packer.Pack(s.data);
    for (StandardFilter f : s.expected)
      EXPECT_GT(packed.filters.blocks[static_cast<int>(f)], 0u)
          << s.name << ": " << packed.filters.Describe();
    if (packed.method == kMethodStored) continue;
    for (bool interpret : {false, true}) {
      std::vector<Bytes> out = DecodeFiles({packed}, {s.data.size()}, interpret);
      EXPECT_TRUE(out[0] == s.data) << s.name << (interpret ? " interpreted" : " native");
    }
  }
}

TEST(FilterStageTest, FiltersPayOnTheirFiles) {
  for (const Sample& s : Samples()) {
    if (s.expected.empty()) continue;
    EntryPacker with(PackMethod::kLz, 3, false, "");
    EntryPacker without(PackMethod::kLz, 3, false, "");
    without.SetFilterMode(FilterMode::kNone);
    size_t a = with.Pack(s.data).data.size();
    PackedEntry plain = without.Pack(s.data);
    EXPECT_FALSE(plain.filters.Any());
    EXPECT_LT(a, plain.data.size()) << s.name;
  }
}

TEST(FilterStageTest, SolidStreamReusesDefinitions) {
  // Every sample in one solid stream, twice: filter numbers and definitions carry over, so the
  // second round sends no byte code and decodes all the same.
  std::vector<Sample> samples = Samples();
  EntryPacker packer(PackMethod::kLz, 2, true, "");
  std::vector<PackedEntry> packed;
  std::vector<size_t> sizes;
  size_t firstRound = 0, secondRound = 0;
  for (int round = 0; round < 2; round++) {
    for (const Sample& s : samples) {
      packed.push_back(packer.Pack(s.data));
      sizes.push_back(s.data.size());
      (round == 0 ? firstRound : secondRound) += packed.back().data.size();
    }
  }
  EXPECT_LT(secondRound, firstRound);
  for (bool interpret : {false, true}) {
    std::vector<Bytes> out = DecodeFiles(packed, sizes, interpret);
    for (size_t i = 0; i < out.size(); i++)
      EXPECT_TRUE(out[i] == samples[i % samples.size()].data)
          << samples[i % samples.size()].name << " round " << i / samples.size();
  }
}

TEST(FilterStageTest, InputInPiecesGivesTheSameStream) {
  Bytes data = sample::Wav(50000, 2, 16, 9);
  Bytes code = sample::X86Like(300000, 10);
  data.insert(data.end(), code.begin(), code.end());
  std::vector<uint8_t> whole, pieces;
  {
    LzEncoder e(3);
    FilterStage stage(e, FilterMode::kAuto);
    stage.BeginFile(false, data.size());
    stage.Encode(data.data(), data.size(), whole);
    stage.EndFile(whole);
  }
  {
    LzEncoder e(3);
    FilterStage stage(e, FilterMode::kAuto);
    stage.BeginFile(false, data.size());
    for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 70001 + 1)
      stage.Encode(data.data() + at, std::min(step, data.size() - at), pieces);
    stage.EndFile(pieces);
    EXPECT_TRUE(stage.Use().Any());
  }
  EXPECT_TRUE(whole == pieces);
}

}  // namespace
