// EntryPacker: turns one file's bytes into the packed data of its archive entry, piece by
// piece: stored, LZ compressed (filtered where a filter pays) or PPM compressed (one stream
// over all files when solid), then encrypted with
// AES-128 under a key derived from the password and a fresh random salt. Packed bytes come out
// as the input goes in, so an entry of any size passes through a few megabytes. Also supplies
// the header encryptor for archives with encrypted headers.
//
// Data that does not shrink is stored: the packer finishes the compressed stream (or gives it
// up as soon as it has grown as large as the whole input), and then StoreInstead asks the
// caller to drop what was written and pass the same bytes once more, which are stored. A solid
// stream has to go on through every file, so solid entries are never stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/format.h"
#include "crypt/aes.h"
#include "crypt/password.h"
#include "pack/archive_writer.h"
#include "pack/filter_stage.h"

class LzEncoder;
class PpmEncoder;

// kAuto chooses LZ or PPM for each file by trial-compressing its first bytes both ways (in a
// solid stream the first file's choice holds for the whole stream).
enum class PackMethod { kStore, kLz, kPpm, kAuto };

// Packed bytes handed out by the packer; valid until its next call.
struct PackedBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// What the header of a packed entry needs.
struct PackedEntry {
  std::vector<uint8_t> data;  // Pack only: what goes into the data area
  uint64_t packedSize = 0;    // size of the data area
  uint64_t unpackedSize = 0;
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

  // Starts an entry whose input is at most expectedSize bytes (what its source held when it
  // was opened).
  void Begin(uint64_t expectedSize);
  // Passes the entry's next bytes; returns the packed bytes they complete.
  PackedBytes Add(const uint8_t* data, size_t size);
  // Stored and not encrypted: the packed bytes are the input's own, so a run of zeros may pass
  // as a count through AddZeros and be written as a hole.
  bool StoresPlain() const { return storing_ && password_.IsEmpty(); }
  void AddZeros(uint64_t count);
  // Ends the entry and returns its last packed bytes; Entry() then describes it.
  PackedBytes End();
  const PackedEntry& Entry() const { return entry_; }
  // After End: the packed data did not shrink. The caller drops the entry's data, calls
  // BeginStored and passes the same bytes again.
  bool StoreInstead() const { return storeInstead_; }
  void BeginStored();

  // The size of the data area of size bytes stored (encrypted data fills whole blocks).
  uint64_t StoredSize(uint64_t size) const;

  // Packs a whole entry held in memory.
  PackedEntry Pack(const std::vector<uint8_t>& data);
  // Whether the LZ method filters data where that pays (kAuto, the default) or never.
  void SetFilterMode(FilterMode mode);
  // The model order (2..64) and heap (1..256 MiB) of PPM blocks.
  void SetPpmOptions(int order, int memoryMb);
  // After End: whether the entry was PPM compressed (tests, listings).
  bool UsedPpm() const { return coder_ == Coder::kPpm; }

  // The encryptor of block headers for this password (owned by the packer).
  HeaderEncryptor* HeaderEncryptorFor(int cryptVersion);

 private:
  void Start(bool store, bool newSalt);
  // Hands out the packed bytes at buffer_[0, size): all of them, or with encryption the whole
  // blocks, encrypted; a partial block stays for the next call.
  PackedBytes Emit(size_t size);
  enum class Coder { kNone, kLz, kPpm };
  // Starts the chosen coder on the entry and passes it the input held back for the choice.
  void StartCoder(Coder coder);
  void Compress(const uint8_t* data, size_t size);

  // Which coder compresses the held-back sample smaller.
  Coder Choose();

  PackMethod method_;
  int level_;
  FilterMode filterMode_ = FilterMode::kAuto;
  bool solid_;
  bool continue_ = false;  // the entry in progress continues the solid stream
  bool started_ = false;
  int cryptVersion_;
  Password password_;
  std::unique_ptr<LzEncoder> encoder_;
  std::unique_ptr<FilterStage> filters_;
  std::unique_ptr<PpmEncoder> ppm_;
  int ppmOrder_;
  int ppmMemory_;
  Coder coder_ = Coder::kNone;     // of the entry in progress; kNone while choosing
  Coder streamCoder_ = Coder::kNone;  // solid: the coder of the last file
  std::vector<uint8_t> sample_;    // input held back until the coder is chosen
  std::unique_ptr<LzEncoder> trialLz_;
  std::unique_ptr<PpmEncoder> trialPpm_;
  std::unique_ptr<HeaderEncryptor> headerEncryptor_;

  // The entry in progress.
  PackedEntry entry_;
  bool storing_ = false;
  bool gaveUp_ = false;        // the compressed stream grew as large as the input
  bool storeInstead_ = false;
  uint64_t expected_ = 0;
  uint64_t compressed_ = 0;    // packed bytes before encryption
  uint32_t crc_ = 0;
  AesEncryptor encryptor_;
  // Packed bytes on their way out: those handed out by the last call, then the bytes of a
  // partial cipher block held back.
  std::vector<uint8_t> buffer_;
  size_t handedOut_ = 0;
};
