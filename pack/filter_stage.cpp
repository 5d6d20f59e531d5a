// The encoder's filter stage: blocks, the choice per block, records and numbers.
#include "pack/filter_stage.h"

#include <algorithm>
#include <cstdlib>

#include "pack/filter_programs.h"
#include "pack/filter_transforms.h"

namespace {

// Bytes looked at before the file's layout is decided.
constexpr size_t kHeadBytes = 0x10000;
// Blocks: as long as the call filter takes them; sound and images below their filters' limit.
constexpr uint32_t kCallBlock = 0x3C000 - 1;
constexpr uint32_t kMediaBlock = 0x1E000 - 1;
// Near CALLs per KiB that make a block x86 code: lower in files whose header says so.
constexpr uint32_t kCallsPerKiBInExecutables = 2;
constexpr uint32_t kCallsPerKiBElsewhere = 6;
// Blocks shorter than this are not worth a record.
constexpr uint32_t kMinBlock = 4096;
// A transform must save this share of the raw bytes' entropy (the records and the program's
// byte code cost a little, and entropy is only an estimate of what the LZ coder makes of it).
constexpr double kMediaGain = 0.97;
constexpr double kTableGain = 0.6;

}  // namespace

bool FilterUse::Any() const {
  for (uint32_t b : blocks)
    if (b) return true;
  return false;
}

void FilterUse::Add(const FilterUse& other) {
  for (int i = 0; i < 8; i++) blocks[i] += other.blocks[i];
}

std::string FilterUse::Describe() const {
  std::string text;
  for (const StandardFilterInfo& f : kStandardFilters) {
    uint32_t n = blocks[static_cast<int>(f.type)];
    if (n == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::string(f.name) + " x" + std::to_string(n);
  }
  return text;
}

FilterStage::FilterStage(LzEncoder& encoder, FilterMode mode) : encoder_(encoder), mode_(mode) {}

void FilterStage::BeginFile(bool solidContinue, uint64_t fileSize) {
  if (!solidContinue) {
    defined_.clear();
    lastLength_.clear();
    lastNumber_ = -1;
  }
  use_ = FilterUse();
  fileSize_ = fileSize;
  offset_ = 0;
  decided_ = false;
  layout_ = FileLayout();
  pending_.clear();
  encoder_.BeginFile(solidContinue);
}

void FilterStage::Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  if (mode_ == FilterMode::kNone) {
    encoder_.Encode(data, size, out);
    return;
  }
  pending_.insert(pending_.end(), data, data + size);
  Drain(false, out);
}

void FilterStage::EndFile(std::vector<uint8_t>& out, LzEncoder::FileEnd end) {
  if (mode_ != FilterMode::kNone) Drain(true, out);
  encoder_.EndFile(out, end);
}

void FilterStage::EndSegment(std::vector<uint8_t>& out) {
  if (mode_ != FilterMode::kNone) Drain(true, out);
  encoder_.EndSegment(out);
}

void FilterStage::Pass(const uint8_t* data, size_t size) {
  if (!decided_ && mode_ != FilterMode::kNone) {
    if (offset_ == 0) layout_ = DetectLayout(data, size, fileSize_);
    decided_ = true;
  }
  offset_ += size;
}

void FilterStage::Drain(bool final, std::vector<uint8_t>& out) {
  if (!decided_) {
    if (!final && pending_.size() < kHeadBytes) return;
    layout_ = DetectLayout(pending_.data(), pending_.size(), fileSize_);
    decided_ = true;
  }
  size_t done = 0;
  while (done < pending_.size()) {
    uint64_t want = NextBlockSize();
    size_t have = pending_.size() - done;
    if (have < want && !final) break;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(want, have));
    ProcessBlock(pending_.data() + done, n, out);
    done += n;
    offset_ += n;
  }
  pending_.erase(pending_.begin(), pending_.begin() + done);
}

uint64_t FilterStage::NextBlockSize() const {
  const bool media =
      layout_.kind == FileLayout::Kind::kWav || layout_.kind == FileLayout::Kind::kBmp;
  if (!media) return kCallBlock;
  const uint64_t start = layout_.dataStart, end = layout_.dataStart + layout_.dataSize;
  if (offset_ < start) return start - offset_;
  if (offset_ >= end) return kCallBlock;
  // Whole frames, or whole rows of an image.
  uint32_t unit = layout_.kind == FileLayout::Kind::kBmp ? layout_.lineBytes : layout_.frameBytes;
  uint64_t block = unit > kMediaBlock ? kMediaBlock : kMediaBlock / unit * unit;
  return std::min(block, end - offset_);
}

void FilterStage::ProcessBlock(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out) {
  if (size >= kMinBlock) {
    const bool inMedia = (layout_.kind == FileLayout::Kind::kWav ||
                          layout_.kind == FileLayout::Kind::kBmp) &&
                         offset_ >= layout_.dataStart &&
                         offset_ < layout_.dataStart + layout_.dataSize;
    if (inMedia ? TryMedia(data, size, out) : TryCalls(data, size, out)) return;
    if (!inMedia) {
      // The table filter takes blocks of half the size.
      for (uint32_t done = 0; done < size;) {
        uint32_t n = std::min(size - done, kMediaBlock);
        if (n < kMinBlock || !TryTable(data + done, n, out)) encoder_.Encode(data + done, n, out);
        done += n;
      }
      return;
    }
  }
  encoder_.Encode(data, size, out);
}

bool FilterStage::TryCalls(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out) {
  NearBranches near = CountNearBranches(data, size);
  uint32_t perKiB = layout_.kind == FileLayout::Kind::kExecutable ? kCallsPerKiBInExecutables
                                                                    : kCallsPerKiBElsewhere;
  if (uint64_t(near.calls) * 1024 < uint64_t(perKiB) * size) return false;
  // E8E9 only where near jumps are as common as near calls: in 64-bit code, where they are
  // about a third as common, converting them costs more than it brings.
  const bool jumps = near.jumps >= near.calls;
  work_.assign(data, data + size);
  if (!EncodeCalls(work_.data(), size, static_cast<uint32_t>(offset_), jumps)) return false;
  StandardFilter type = jumps ? StandardFilter::kE8E9CallJump : StandardFilter::kE8Call;
  Send(type, RecordRegisters(type, size, 0), work_.data(), size, out);
  return true;
}

bool FilterStage::TryMedia(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out) {
  // The predicting filters decode several times slower than Delta: they must leave clearly less
  // entropy to be chosen (what they leave is close to what Delta leaves on 16-bit sound and on
  // photographs; they win on smooth 8-bit sound and drawn images).
  struct Candidate {
    StandardFilter type;
    uint32_t channels;
    double weight;
  };
  constexpr double kSlowFilter = 1 / 0.95;
  std::vector<Candidate> candidates;
  const uint32_t frame = layout_.frameBytes;
  if (layout_.kind == FileLayout::Kind::kWav) {
    candidates = {{StandardFilter::kDelta, frame, 1}, {StandardFilter::kAudio, frame, kSlowFilter}};
  } else {
    const uint32_t line = layout_.lineBytes;
    candidates.push_back({StandardFilter::kDelta, frame, 1});
    if (size >= 2 * line) candidates.push_back({StandardFilter::kDelta, line, 1});
    if (frame == 3 && line % 3 == 0)
      candidates.push_back({StandardFilter::kRgbImage, 0, kSlowFilter});
  }
  double bestBits = EntropyBits(data, size) * kMediaGain;
  bool found = false;
  Candidate chosen{};
  work_.resize(size);
  for (const Candidate& c : candidates) {
    switch (c.type) {
      case StandardFilter::kAudio: EncodeAudio(data, work_.data(), size, c.channels); break;
      case StandardFilter::kRgbImage:
        EncodeRgb(data, work_.data(), size, layout_.lineBytes, 0);
        break;
      default: EncodeDelta(data, work_.data(), size, c.channels); break;
    }
    double bits = EntropyBits(work_.data(), size) * c.weight;
    if (bits < bestBits) {
      bestBits = bits;
      chosen = c;
      best_.swap(work_);
      work_.resize(size);
      found = true;
    }
  }
  if (!found) return false;
  FilterRegisters regs = chosen.type == StandardFilter::kRgbImage
                             ? RecordRegisters(chosen.type, size, 0, layout_.lineBytes, 0)
                             : RecordRegisters(chosen.type, size, chosen.channels);
  Send(chosen.type, regs, best_.data(), size, out);
  return true;
}

bool FilterStage::TryTable(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out) {
  // Numbers in fixed-width records, tables of samples or pixels: each byte from the one a
  // record before, where a width takes most of the order-0 entropy away (text and code never
  // come close). Judged on the block's first bytes.
  const uint32_t sample = std::min<uint32_t>(size, 0x8000);
  double raw = EntropyBits(data, sample);
  static const uint32_t kWidths[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
  double bestBits = raw * kTableGain;
  if (bestBits <= 0) return false;  // one byte value over the sample: nothing does better
  uint32_t bestWidth = 0;
  for (uint32_t w : kWidths) {
    double bits = DeltaEntropyBits(data, sample, w);
    if (bits < bestBits) {
      bestBits = bits;
      bestWidth = w;
    }
  }
  if (bestWidth == 0) return false;
  work_.resize(size);
  EncodeDelta(data, work_.data(), size, bestWidth);
  Send(StandardFilter::kDelta, RecordRegisters(StandardFilter::kDelta, size, bestWidth),
       work_.data(), size, out);
  return true;
}

void FilterStage::Send(StandardFilter type, const FilterRegisters& regs, const uint8_t* data,
                       uint32_t size, std::vector<uint8_t>& out) {
  if (size >= StandardFilterDetails(type).sizeLimit) std::abort();  // a defect in the caller
  FilterRecord r;
  auto at = std::find(defined_.begin(), defined_.end(), type);
  uint32_t number = static_cast<uint32_t>(at - defined_.begin());
  if (at == defined_.end()) {
    defined_.push_back(type);
    lastLength_.push_back(0);
    r.code = &StandardFilterCode(type);
  }
  r.number = number;
  r.giveNumber = static_cast<int>(number) != lastNumber_ || r.code != nullptr;
  r.blockLength = size;
  r.giveLength = r.code != nullptr || lastLength_[number] != size;
  r.registers = regs;
  lastNumber_ = static_cast<int>(number);
  lastLength_[number] = size;
  encoder_.AddFilter(r);
  encoder_.Encode(data, size, out);
  use_.blocks[static_cast<int>(type)]++;
}
