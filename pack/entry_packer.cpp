#include "pack/entry_packer.h"

#include <cstring>

#include "crypt/crc32.h"
#include "crypt/secure_wipe.h"
#include "pack/header_encryptor.h"
#include "pack/lz_encoder.h"

EntryPacker::EntryPacker(PackMethod method, int level, bool solid, const char* password,
                         int cryptVersion)
    : method_(method), solid_(solid && method == PackMethod::kLz), cryptVersion_(cryptVersion) {
  password_.Set(password);
  if (method == PackMethod::kLz) {
    encoder_.reset(new LzEncoder(level));
    filters_.reset(new FilterStage(*encoder_, FilterMode::kAuto));
  }
}

void EntryPacker::SetFilterMode(FilterMode mode) {
  if (encoder_) filters_.reset(new FilterStage(*encoder_, mode));
}

EntryPacker::~EntryPacker() = default;

HeaderEncryptor* EntryPacker::HeaderEncryptorFor(int cryptVersion) {
  headerEncryptor_.reset(
      new AesHeaderEncryptor(password_.Text(), cryptVersion >= kUnpackVersion36));
  return headerEncryptor_.get();
}

PackedEntry EntryPacker::Pack(const std::vector<uint8_t>& data) {
  PackedEntry entry;
  entry.dataCrc = ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  if (method_ == PackMethod::kStore) {
    entry.data = data;
    entry.method = kMethodStored;
    entry.versionNeeded = kUnpackVersion29;
  } else {
    bool continueStream = solid_ && started_;
    // Room for data that hardly shrinks: growing the vector would copy it again and again.
    entry.data.reserve(data.size() + data.size() / 16 + 1024);
    filters_->BeginFile(continueStream, data.size());
    filters_->Encode(data.data(), data.size(), entry.data);
    filters_->EndFile(entry.data);
    entry.filters = filters_->Use();
    started_ = true;
    entry.method = 0x33;
    entry.versionNeeded = LzEncoder::kUnpackVersion;
    if (continueStream) entry.flags |= kFileSolid;
    // Data that does not shrink is stored as it is, unless a solid stream has to go on
    // through it.
    if (!solid_ && entry.data.size() >= data.size()) {
      entry.data = data;
      entry.method = kMethodStored;
      entry.filters = FilterUse();
    }
  }
  if (!password_.IsEmpty()) Encrypt(entry);
  return entry;
}

void EntryPacker::Encrypt(PackedEntry& entry) {
  entry.flags |= kFileEncrypted;
  entry.versionNeeded = static_cast<uint8_t>(cryptVersion_);
  entry.hasSalt = true;
  FreshSalt(entry.salt);
  // Encrypted data is stored in whole 16-byte blocks.
  entry.data.resize((entry.data.size() + 15) & ~static_cast<size_t>(15), 0);
  AesEncryptor encryptor;
  SetEncryptionKey(encryptor, password_.Text(), entry.salt, cryptVersion_ >= kUnpackVersion36);
  if (!entry.data.empty())
    encryptor.AesEncryptBlocks(entry.data.data(), static_cast<int32_t>(entry.data.size()));
}
