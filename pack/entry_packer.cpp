#include "pack/entry_packer.h"

#include <algorithm>
#include <cstring>

#include "crypt/crc32.h"
#include "pack/header_encryptor.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

namespace {
// Input held back to choose between LZ and PPM: enough for either to show its strength, and a
// change of coder costs little beside it.
constexpr size_t kSegmentSize = 32 * 1024;
// A file's last bytes, when fewer than this, go on in the coder of its previous segment.
constexpr size_t kSmallRest = 16 * 1024;
// The PPM trial codes this many pieces of this size, spread over the segment.
constexpr size_t kTrialPieces = 4;
constexpr size_t kTrialPiece = 2 * 1024;
// The choice's own LZ trial runs at this level at most (small match tables).
constexpr int kTrialLevel = 3;
// What a change of coder must save on the estimates: bytes, and a share of the segment's
// size (a change costs a table set, and the estimates are only estimates).
constexpr size_t kChangeGain = 512;
constexpr double kChangeShare = 64;
// A segment LZ packs below this share of its size is taken to be repeats.
constexpr double kRepeatShare = 64;
// Levels above the trial's make this much less of the same data, until the real ratio is known.
constexpr double kHigherLevelYield = 0.92;
}  // namespace

EntryPacker::EntryPacker(PackMethod method, int level, bool solid, const char* password,
                         int cryptVersion)
    : method_(method),
      level_(level),
      solid_(solid && method != PackMethod::kStore),
      cryptVersion_(cryptVersion),
      ppmOrder_(PpmEncoder::kDefaultOrder),
      ppmMemory_(PpmEncoder::kDefaultMemory) {
  password_.Set(password);
  if (level_ > kTrialLevel) yield_[0].prior = kHigherLevelYield;
  if (method == PackMethod::kLz || method == PackMethod::kAuto) {
    encoder_.reset(new LzEncoder(level));
    filters_.reset(new FilterStage(*encoder_, FilterMode::kAuto));
  }
}

void EntryPacker::SetFilterMode(FilterMode mode) {
  filterMode_ = mode;
  if (encoder_) filters_.reset(new FilterStage(*encoder_, mode));
}

void EntryPacker::SetPpmOptions(int order, int memoryMb) {
  ppmOrder_ = order;
  ppmMemory_ = memoryMb;
}

EntryPacker::~EntryPacker() = default;

HeaderEncryptor* EntryPacker::HeaderEncryptorFor(int cryptVersion) {
  headerEncryptor_.reset(
      new AesHeaderEncryptor(password_.Text(), cryptVersion >= kUnpackVersion36));
  return headerEncryptor_.get();
}

uint64_t EntryPacker::StoredSize(uint64_t size) const {
  return password_.IsEmpty() ? size : (size + 15) & ~static_cast<uint64_t>(15);
}

void EntryPacker::Begin(uint64_t expectedSize) {
  expected_ = expectedSize;
  Start(method_ == PackMethod::kStore, true);
}

void EntryPacker::BeginStored() { Start(true, false); }

void EntryPacker::Start(bool store, bool newSalt) {
  uint8_t salt[kSaltSize];
  std::memcpy(salt, entry_.salt, kSaltSize);
  entry_ = PackedEntry();
  storing_ = store;
  gaveUp_ = storeInstead_ = false;
  compressed_ = 0;
  crc_ = 0xFFFFFFFFu;
  buffer_.clear();
  handedOut_ = 0;
  entry_.method = kMethodStored;
  entry_.versionNeeded = kUnpackVersion29;
  coder_ = Coder::kNone;
  usedPpm_ = usedLz_ = false;
  sample_.clear();
  if (!store) {
    continue_ = solid_ && started_;
    started_ = true;
    entry_.method = 0x33;
    entry_.versionNeeded = LzEncoder::kUnpackVersion;
    if (continue_) entry_.flags |= kFileSolid;
    if (!continue_) {
      streamCoder_ = Coder::kNone;
      trialPpmBegun_ = false;
      // Each stream learns its own: entries packed apart come out the same in any order.
      yield_[0].real = yield_[0].trial = yield_[1].real = yield_[1].trial = 0;
      if (ppm_) ppm_->NewStream();
    }
    trialBegun_ = false;
    // The LZ side takes in every byte of the stream, PPM's too, as history.
    if (encoder_) filters_->BeginFile(continue_, expected_);
    if (method_ == PackMethod::kLz)
      SwitchTo(Coder::kLz);
    else if (method_ == PackMethod::kPpm)
      SwitchTo(Coder::kPpm);
    // A PPM entry's block header is written here: its bytes count as packed like the rest.
    compressed_ = buffer_.size();
  }
  if (!password_.IsEmpty()) {
    entry_.flags |= kFileEncrypted;
    entry_.versionNeeded = static_cast<uint8_t>(cryptVersion_);
    entry_.hasSalt = true;
    // The stored second pass keeps the salt, whose key the cache still holds.
    if (newSalt)
      FreshSalt(entry_.salt);
    else
      std::memcpy(entry_.salt, salt, kSaltSize);
    SetEncryptionKey(encryptor_, password_.Text(), entry_.salt,
                     cryptVersion_ >= kUnpackVersion36);
  }
}

PackedBytes EntryPacker::Add(const uint8_t* data, size_t size) {
  crc_ = Crc32Update(crc_, data, size);
  entry_.unpackedSize += size;
  // The bytes handed out last time are gone; a held partial block moves to the front.
  buffer_.erase(buffer_.begin(), buffer_.begin() + handedOut_);
  handedOut_ = 0;
  size_t before = buffer_.size();
  if (storing_) {
    // Stored and not encrypted: the caller's bytes are the packed bytes.
    if (password_.IsEmpty()) {
      compressed_ += size;
      return PackedBytes{data, size};
    }
    buffer_.insert(buffer_.end(), data, data + size);
  } else if (!gaveUp_) {
    if (method_ != PackMethod::kAuto) {
      Compress(data, size);
    } else {
      while (size > 0) {
        size_t n = std::min(size, kSegmentSize - sample_.size());
        sample_.insert(sample_.end(), data, data + n);
        data += n;
        size -= n;
        if (sample_.size() == kSegmentSize) PackSegment();
      }
    }
  }
  compressed_ += buffer_.size() - before;
  // Packed data as large as the whole input will be stored: the rest need not be compressed.
  if (!storing_ && !solid_ && compressed_ >= expected_) {
    gaveUp_ = true;
    buffer_.clear();
    return PackedBytes();
  }
  return Emit(buffer_.size());
}

void EntryPacker::AddZeros(uint64_t count) {
  crc_ = Crc32UpdateZeros(crc_, count);
  entry_.unpackedSize += count;
  compressed_ += count;
}

PackedBytes EntryPacker::End() {
  buffer_.erase(buffer_.begin(), buffer_.begin() + handedOut_);
  handedOut_ = 0;
  if (!storing_ && !gaveUp_) {
    size_t before = buffer_.size();
    if (coder_ == Coder::kNone || !sample_.empty()) PackSegment();
    if (coder_ == Coder::kLz)
      filters_->EndFile(buffer_);
    else
      ppm_->EndFile(buffer_);
    if (filters_) entry_.filters = filters_->Use();
    compressed_ += buffer_.size() - before;
  }
  entry_.dataCrc = ~crc_;
  // Data that does not shrink is stored as it is, unless a solid stream has to go on
  // through it.
  if (!storing_ && !solid_ && (gaveUp_ || compressed_ >= entry_.unpackedSize)) {
    storeInstead_ = true;
    entry_.filters = FilterUse();
    buffer_.clear();
    return PackedBytes();
  }
  // Encrypted data is stored in whole 16-byte blocks.
  if (!password_.IsEmpty()) buffer_.resize(StoredSize(buffer_.size()), 0);
  PackedBytes last = Emit(buffer_.size());
  entry_.packedSize = StoredSize(compressed_);
  return last;
}

void EntryPacker::SwitchTo(Coder next) {
  const bool entryStart = coder_ == Coder::kNone;
  const Coder from = entryStart ? streamCoder_ : coder_;
  // LZ hands over with a block end that asks for a header, and comes back with its tables.
  // A PPM block header starts every entry (the last one ended the block with its end-of-file
  // code) and every PPM segment.
  if (next == Coder::kPpm) {
    if (!ppm_) ppm_.reset(new PpmEncoder(ppmOrder_, ppmMemory_));
    if (from == Coder::kLz) {
      if (entryStart)
        encoder_->HandOver(buffer_);
      else
        filters_->EndSegment(buffer_);
    }
    if (entryStart || from != Coder::kPpm) ppm_->ContinueBlock(buffer_);
    usedPpm_ = true;
  } else {
    if (from == Coder::kPpm && !entryStart) ppm_->EndBlock(buffer_);
    usedLz_ = true;
  }
  coder_ = next;
  streamCoder_ = next;
}

void EntryPacker::Compress(const uint8_t* data, size_t size) {
  if (coder_ == Coder::kLz) {
    filters_->Encode(data, size, buffer_);
  } else {
    ppm_->Encode(data, size, buffer_);
    if (encoder_) {
      filters_->Pass(data, size);
      encoder_->Absorb(data, size);
    }
  }
}

double EntryPacker::Yield::Scale(double trialSize) const {
  // Until a few segments have shown the ratio, it leans on 1.
  constexpr double kPrior = 256 * 1024;
  return trialSize * (real + prior * kPrior) / (trial + kPrior);
}

void EntryPacker::PackSegment() {
  lzTrial_ = ppmTrial_ = 0;
  Coder next = coder_ != Coder::kNone && sample_.size() < kSmallRest ? coder_ : Choose();
  size_t b0 = buffer_.size();
  // The end of the other coder's block counts for it.
  if (next != coder_) {
    Coder from = coder_;
    SwitchTo(next);
    if (from != Coder::kNone) yield_[from == Coder::kPpm].real += buffer_.size() - b0;
    b0 = buffer_.size();
  }
  Compress(sample_.data(), sample_.size());
  size_t trial = next == Coder::kLz ? lzTrial_ : ppmTrial_;
  if (trial != 0) {
    Yield& y = yield_[next == Coder::kPpm];
    y.real += buffer_.size() - b0;
    y.trial += trial;
  }
  sample_.clear();
}

EntryPacker::Coder EntryPacker::Choose() {
  const Coder current = coder_ != Coder::kNone ? coder_ : continue_ ? streamCoder_ : Coder::kNone;
  const bool inStream = current != Coder::kNone;
  if (sample_.empty()) return inStream ? current : Coder::kLz;
  if (!trialLz_) {
    trialLz_.reset(new LzEncoder(level_ < kTrialLevel ? level_ : kTrialLevel));
    trialFilters_.reset(new FilterStage(*trialLz_, filterMode_));
  }
  if (!trialPpm_) trialPpm_.reset(new PpmEncoder(ppmOrder_, ppmMemory_ < 16 ? ppmMemory_ : 16));
  std::vector<uint8_t> lz, ppm;
  if (!trialBegun_) {
    trialFilters_->BeginFile(continue_, expected_);
    trialBegun_ = true;
  }
  trialFilters_->Encode(sample_.data(), sample_.size(), lz);
  trialFilters_->EndSegment(lz);
  lzTrial_ = lz.size();
  // Long repeats of earlier data: LZ sends them nearly for free, and the PPM trial's model may
  // know data the real model never saw. The PPM trial is skipped then: it could not change the
  // choice, and on long runs it would take most of the time.
  double lzSize = yield_[0].Scale(lz.size());
  if (lzSize * kRepeatShare < sample_.size()) return Coder::kLz;
  // PPM takes most of the choice's time: its trial codes a few pieces spread over each segment
  // (counted for the whole), with a model that goes on over the stream's pieces.
  if (!trialPpmBegun_) {
    trialPpm_->BeginFile(false, ppm);
    ppm.clear();
    trialPpmBegun_ = true;
  }
  const size_t step = std::max<size_t>(sample_.size() / kTrialPieces, 1);
  const size_t piece = std::min(step, kTrialPiece);
  size_t tried = 0;
  for (size_t i = 0; i < kTrialPieces && i * step < sample_.size(); i++) {
    size_t n = std::min(piece, sample_.size() - i * step);
    trialPpm_->Encode(sample_.data() + i * step, n, ppm);
    tried += n;
  }
  ppmTrial_ = static_cast<size_t>(double(ppm.size()) * sample_.size() / tried);
  const double ppmSize = yield_[1].Scale(ppmTrial_);
  Coder smaller = ppmSize < lzSize ? Coder::kPpm : Coder::kLz;
  // The coder changes only for a clear gain (kChangeGain).
  if (inStream && smaller != current) {
    double stay = current == Coder::kLz ? lzSize : ppmSize;
    double other = smaller == Coder::kLz ? lzSize : ppmSize;
    if (stay - other < kChangeGain + stay / kChangeShare) return current;
  }
  return smaller;
}

PackedBytes EntryPacker::Emit(size_t size) {
  if (!password_.IsEmpty()) {
    size &= ~static_cast<size_t>(15);
    if (size > 0) encryptor_.AesEncryptBlocks(buffer_.data(), static_cast<int32_t>(size));
  }
  handedOut_ = size;
  return PackedBytes{buffer_.data(), size};
}

PackedEntry EntryPacker::Pack(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  auto take = [&out](PackedBytes b) { out.insert(out.end(), b.data, b.data + b.size); };
  Begin(data.size());
  take(Add(data.data(), data.size()));
  take(End());
  if (StoreInstead()) {
    out.clear();
    BeginStored();
    take(Add(data.data(), data.size()));
    take(End());
  }
  PackedEntry entry = entry_;
  entry.data.swap(out);
  return entry;
}
