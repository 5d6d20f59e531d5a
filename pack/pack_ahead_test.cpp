#include "pack/pack_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/file_entry.h"
#include "tests/support/noise.h"
#include "tests/support/sample_files.h"

namespace {

std::vector<std::vector<uint8_t>> Inputs() {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 97) + " of the sample\n";
  std::vector<std::vector<uint8_t>> inputs = {
      {},                                              // empty
      std::vector<uint8_t>(text.begin(), text.end()),  // compresses
      Noise(70000, 3),                                 // does not shrink: stored
      sample::X86Like(300000, 9),                           // filtered
      Noise(3 << 20, 4),                               // several read blocks, stored
      std::vector<uint8_t>((1 << 20) + 17, 'z'),       // a block and a bit
  };
  return inputs;
}

std::unique_ptr<EntryPacker> NewPacker() {
  std::unique_ptr<EntryPacker> p(new EntryPacker(PackMethod::kLz, 3, false, ""));
  p->SetFilterMode(FilterMode::kAuto);
  return p;
}

// The bytes of an entry must not depend on the thread, on what that thread packed before, or
// on the order in which results are taken: one packer going through the files in order is the
// reference (what vop a makes on one thread).
TEST(PackAhead, EntriesAreTheSameForAnyThreadCount) {
  std::vector<std::vector<uint8_t>> inputs = Inputs();
  std::vector<PackedEntry> reference;
  std::unique_ptr<EntryPacker> one = NewPacker();
  for (const auto& data : inputs) reference.push_back(PackLikeFile(*one, data));
  EXPECT_EQ(reference[2].method, kMethodStored);
  EXPECT_NE(reference[1].method, kMethodStored);

  for (int threads : {1, 3, 8}) {
    PackAhead ahead(threads, NewPacker);
    for (size_t i = 0; i < inputs.size(); ++i) ahead.Submit(i, inputs[i]);
    EXPECT_EQ(ahead.Pending(), inputs.size());
    for (size_t n = 0; n < inputs.size(); ++n) {
      size_t i = inputs.size() - 1 - n;  // taken last first
      PackedEntry got = ahead.Take(i);
      EXPECT_EQ(got.data, reference[i].data) << "entry " << i << ", " << threads << " threads";
      EXPECT_EQ(got.dataCrc, reference[i].dataCrc);
      EXPECT_EQ(got.method, reference[i].method);
      EXPECT_EQ(got.unpackedSize, inputs[i].size());
    }
    EXPECT_EQ(ahead.Pending(), 0u);
  }
}

TEST(PackAhead, AFailureReachesTheTakerAndOthersGoOn) {
  std::atomic<int> made{0};
  PackAhead ahead(2, [&made]() -> std::unique_ptr<EntryPacker> {
    if (made++ == 0) throw std::runtime_error("no memory");
    return NewPacker();
  });
  ahead.Submit(0, Noise(1000, 1));
  ahead.Submit(1, Noise(1000, 2));
  int failures = 0;
  for (size_t i = 0; i < 2; ++i) {
    try {
      EXPECT_EQ(ahead.Take(i).unpackedSize, 1000u);
    } catch (const std::runtime_error&) {
      ++failures;
    }
  }
  EXPECT_EQ(failures, 1);
}

// Destroyed with work queued and results not taken: the workers stop without hanging.
TEST(PackAhead, StopsWithWorkLeft) {
  PackAhead ahead(2, NewPacker);
  for (size_t i = 0; i < 20; ++i) ahead.Submit(i, Noise(200000, static_cast<uint32_t>(i)));
  EXPECT_EQ(ahead.Take(0).unpackedSize, 200000u);
}

}  // namespace
