#include "pack/entry_packer.h"

#include <cstring>

#include "crypt/crc32.h"
#include "pack/header_encryptor.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

namespace {
// Input held back to choose between LZ and PPM: enough for either to show its strength.
constexpr size_t kSampleSize = 128 * 1024;
// The choice's own LZ trial runs at this level at most (small match tables).
constexpr int kTrialLevel = 3;
// Bytes a solid stream's change of coder must save on the trial, besides an eighth.
constexpr size_t kChangeGain = 512;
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
  sample_.clear();
  if (!store) {
    continue_ = solid_ && started_;
    started_ = true;
    entry_.method = 0x33;
    entry_.versionNeeded = LzEncoder::kUnpackVersion;
    if (continue_) entry_.flags |= kFileSolid;
    if (method_ == PackMethod::kLz)
      StartCoder(Coder::kLz);
    else if (method_ == PackMethod::kPpm)
      StartCoder(Coder::kPpm);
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
    if (coder_ != Coder::kNone) {
      Compress(data, size);
    } else {
      sample_.insert(sample_.end(), data, data + size);
      if (sample_.size() >= kSampleSize) StartCoder(Choose());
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
    if (coder_ == Coder::kNone) StartCoder(Choose());
    if (coder_ == Coder::kLz) {
      filters_->EndFile(buffer_);
      entry_.filters = filters_->Use();
    } else {
      ppm_->EndFile(buffer_);
    }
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

void EntryPacker::StartCoder(Coder coder) {
  coder_ = coder;
  // A solid stream may change coder from file to file: LZ hands over with a block end that
  // asks for a header, and comes back with its tables and without the other coder's bytes
  // as history.
  const bool change = continue_ && streamCoder_ != Coder::kNone && streamCoder_ != coder;
  if (solid_) streamCoder_ = coder;
  if (coder == Coder::kLz) {
    if (change) encoder_->CutHistory();
    filters_->BeginFile(continue_, expected_);
  } else {
    if (!ppm_) ppm_.reset(new PpmEncoder(ppmOrder_, ppmMemory_));
    if (change) encoder_->HandOver(buffer_);
    ppm_->BeginFile(continue_, buffer_);
  }
  if (!sample_.empty()) {
    std::vector<uint8_t> held;
    held.swap(sample_);
    Compress(held.data(), held.size());
  }
}

void EntryPacker::Compress(const uint8_t* data, size_t size) {
  if (coder_ == Coder::kLz)
    filters_->Encode(data, size, buffer_);
  else
    ppm_->Encode(data, size, buffer_);
}

EntryPacker::Coder EntryPacker::Choose() {
  const bool inStream = continue_ && streamCoder_ != Coder::kNone;
  if (sample_.empty()) return inStream ? streamCoder_ : Coder::kLz;
  if (!trialLz_) trialLz_.reset(new LzEncoder(level_ < kTrialLevel ? level_ : kTrialLevel));
  if (!trialPpm_) trialPpm_.reset(new PpmEncoder(ppmOrder_, ppmMemory_ < 16 ? ppmMemory_ : 16));
  std::vector<uint8_t> lz, ppm;
  FilterStage lzFilters(*trialLz_, filterMode_);
  lzFilters.BeginFile(false, sample_.size());
  lzFilters.Encode(sample_.data(), sample_.size(), lz);
  lzFilters.EndFile(lz);
  trialPpm_->BeginFile(false, ppm);
  trialPpm_->Encode(sample_.data(), sample_.size(), ppm);
  trialPpm_->EndFile(ppm);
  Coder smaller = ppm.size() < lz.size() ? Coder::kPpm : Coder::kLz;
  // In a solid stream a change costs a table set and LZ's history, and the trials start cold
  // where the stream's coders are warm: the coder changes only for a clear gain.
  if (inStream && smaller != streamCoder_) {
    size_t stay = streamCoder_ == Coder::kLz ? lz.size() : ppm.size();
    size_t other = smaller == Coder::kLz ? lz.size() : ppm.size();
    if (stay - other < kChangeGain + stay / 8) return streamCoder_;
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
