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

// kAuto chooses LZ or PPM for each segment of a file (a run of input of a fixed size, or the
// file's rest) by trial-compressing it both ways; the stream changes coder where a segment
// clearly pays for it, between files of a solid stream and inside a file alike.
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
  // After End: whether PPM, or LZ, compressed any of the entry's data (tests, listings); an
  // empty entry counts for the coder the stream was in.
  bool UsedPpm() const { return usedPpm_; }
  bool UsedLz() const { return usedLz_; }

  // The encryptor of block headers for this password (owned by the packer).
  HeaderEncryptor* HeaderEncryptorFor(int cryptVersion);

 private:
  void Start(bool store, bool newSalt);
  // Hands out the packed bytes at buffer_[0, size): all of them, or with encryption the whole
  // blocks, encrypted; a partial block stays for the next call.
  PackedBytes Emit(size_t size);
  enum class Coder { kNone, kLz, kPpm };
  // Makes the stream go on in coder next: at the entry's start (coder_ still kNone) after the
  // previous file of a solid stream, or inside the entry after the other coder's segment.
  void SwitchTo(Coder next);
  void Compress(const uint8_t* data, size_t size);
  // kAuto: chooses the coder for the held-back segment and passes it on.
  void PackSegment();

  // Which coder compresses the held-back segment smaller; staying with the coder the stream is
  // in unless the other one clearly pays.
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
  Coder coder_ = Coder::kNone;     // of the entry in progress; kNone before its first segment
  Coder streamCoder_ = Coder::kNone;  // solid: the coder the last file ended in
  bool usedPpm_ = false, usedLz_ = false;
  std::vector<uint8_t> sample_;    // kAuto: the segment held back until its coder is chosen
  // The choice's LZ trial sees the whole stream, as the decoder's window does, so that it
  // finds the long matches the real encoder will; the PPM trial's model sees pieces of each
  // segment.
  std::unique_ptr<LzEncoder> trialLz_;
  std::unique_ptr<FilterStage> trialFilters_;
  bool trialBegun_ = false;        // the LZ trial has begun the entry
  std::unique_ptr<PpmEncoder> trialPpm_;
  bool trialPpmBegun_ = false;     // the PPM trial's model has begun the stream
  // What each coder really made of the segments it took, against its trial's size: the trials
  // differ from the real coders (a lower LZ level, a model that saw only pieces), and this
  // scales them.
  struct Yield {
    double prior = 1;  // the ratio assumed before the coder has been used
    double real = 0, trial = 0;
    double Scale(double trialSize) const;
  };
  Yield yield_[2];                 // LZ, PPM
  size_t lzTrial_ = 0, ppmTrial_ = 0;  // the last segment's trial sizes (0: not tried)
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
