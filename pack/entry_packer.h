// EntryPacker: turns one file's bytes into the packed data of its archive entry: stored or LZ
// compressed (one stream over all files when solid; filtered where a filter pays), then
// encrypted with AES-128 under a key derived from the password and a fresh random salt. Also
// supplies the header encryptor for archives with encrypted headers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/format.h"
#include "crypt/aes.h"
#include "crypt/password.h"
#include "pack/archive_writer.h"
#include "pack/filter_stage.h"

class LzEncoder;

enum class PackMethod { kStore, kLz };

struct PackedEntry {
  std::vector<uint8_t> data;  // what goes into the data area
  uint8_t method = kMethodStored;
  uint8_t versionNeeded = 29;
  uint16_t flags = 0;         // solid, encrypted
  uint32_t dataCrc = 0;       // CRC-32 of the unpacked bytes
  bool hasSalt = false;
  uint8_t salt[kSaltSize] = {};
  FilterUse filters;          // filters in the packed data
};

class EntryPacker {
 public:
  // password: empty for no encryption. cryptVersion 36 derives keys the hands-off way, 29 the
  // older way; it is also the entry's unpack version when encrypting.
  EntryPacker(PackMethod method, int level, bool solid, const char* password,
              int cryptVersion = 36);
  ~EntryPacker();
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  PackedEntry Pack(const std::vector<uint8_t>& data);
  // Whether the LZ method filters data where that pays (kAuto, the default) or never.
  void SetFilterMode(FilterMode mode);

  // The encryptor of block headers for this password (owned by the packer).
  HeaderEncryptor* HeaderEncryptorFor(int cryptVersion);

 private:
  void Encrypt(PackedEntry& entry);

  PackMethod method_;
  bool solid_;
  bool started_ = false;
  int cryptVersion_;
  Password password_;
  std::unique_ptr<LzEncoder> encoder_;
  std::unique_ptr<FilterStage> filters_;
  std::unique_ptr<HeaderEncryptor> headerEncryptor_;
};

