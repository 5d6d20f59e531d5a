// PpmModel: the context model of PPM blocks (variant H: secondary escape estimation,
// information inheritance) and its range decoder. The model lives in a SubAllocator heap and
// carries over from block to block, and across the files of a solid stream, until a block asks
// for a reset.
//
// The model is adaptive, so encoder and decoder must run the very same steps; they differ only
// in how a symbol is chosen inside a context (the decoder by the coder's count, the encoder by
// the symbol it has). The shared steps are public here (the "coding steps" section) and the
// encoder in pack/ drives them with its own range coder. Each step leaves the sub-range of the
// symbol or escape it coded in `range`.
//
// Heap records, all references 32-bit heap offsets (0 = none):
//   state (6 bytes):    symbol (byte), freq (byte), successor (32-bit: a context, or a
//                       position in the text area when at or below textPos)
//   context (12 bytes): numStats (16-bit); then with one symbol its state at bytes 2..7, else
//                       freqSum (16-bit) and stats (32-bit, an array of numStats states);
//                       suffix (32-bit, 0 for the root) at bytes 8..11
// Damaged input cannot break these records (only the model writes them); what it can do is
// steer the model to references the checks below reject, and then decoding fails.
#pragma once
#include <cstdint>
#include <cstring>

#include "unpack/byte_source.h"
#include "unpack/sub_allocator.h"

class PpmModel {
 public:
  static constexpr int kMaxOrder = 64;
  static constexpr int kMaxFreq = 124;

  // Secondary escape estimation: an adaptive escape frequency for masked contexts.
  struct SeeContext {
    uint16_t sum;
    uint8_t shift;
    uint8_t count;
  };
  // The sub-range a coding step chose, out of scale (single-symbol contexts: out of 2^14).
  struct SubRange {
    uint32_t lowCount, highCount, scale;
  };

  PpmModel();

  // ---- decoding ----
  // Reads a block header from input and starts the range decoder on it; escapeByte is the
  // stream's PPM escape, which the header may change. False: the block cannot be decoded.
  bool StartBlock(ByteSource& input, uint8_t& escapeByte);
  // The next byte, or -1 when the stream is found corrupt.
  int DecodeByte();

  // ---- coding steps shared with the encoder ----
  void StartModel(int order);
  bool HasHeap() const { return alloc.HasHeap(); }
  // Whether the current context (and its state array) lies where the model can use it.
  bool ContextUsable(uint32_t c) const {
    if (c <= alloc.textPos || c > alloc.heapEnd) return false;
    uint32_t n = NumStats(c);
    if (n == 1) return true;
    uint32_t s = Stats(c);
    return n <= 256 && n != 0 && s > alloc.textPos && s <= alloc.heapEnd;
  }
  // Single-symbol context c: the probability the coder compares with, and its outcomes.
  uint16_t& SingleProbability(uint32_t c);
  void SingleHit(uint32_t c, uint16_t& p);
  void SingleMiss(uint32_t c, uint16_t& p);
  // Several symbols, nothing masked: the symbol at index i (its cumulative freq below it is
  // `below`) or an escape.
  void FirstHit(uint32_t c, uint32_t i, uint32_t below);
  void FirstEscape(uint32_t c, uint32_t total);
  // After an escape: the see context and escape frequency of c, the unmasked states in order
  // (count returned), then the outcomes.
  SeeContext* MaskedSee(uint32_t c, uint32_t& escapeFreq);
  int CollectUnmasked(uint32_t c, uint32_t* states, uint32_t& total);
  void MaskedHit(uint32_t c, SeeContext* see, uint32_t state);
  void MaskedEscape(uint32_t c, SeeContext* see, const uint32_t* states, int count);
  // Moves up to the next suffix that has unmasked symbols; false when there is none usable.
  bool EscapeToSuffix();
  // Ends a coding step once the symbol is found: learns it and moves to the next context.
  void FinishSymbol();

  // Starts loading the context a state leads to, if any. The next symbol is coded there, and
  // that load is the step's longest wait; issued as soon as the state is read (for the likely
  // symbol, before the coder has chosen) it overlaps with the rest of the step.
  void PrefetchSuccessor(uint32_t s) const {
    uint32_t next = Successor(s);
    if (next > alloc.textPos && next < alloc.heapEnd) __builtin_prefetch(Heap() + next);
  }

  // Starts loading the suffix of a usable context: most steps read it (the probability of a
  // single-symbol context, escapes, the model update) after waiting for the context's states.
  void PrefetchSuffix(uint32_t c) const {
    uint32_t up = Suffix(c);
    if (up < alloc.heapEnd) __builtin_prefetch(Heap() + up);
  }

  // Then the suffix's states, read by the model update and after an escape. Called once the
  // suffix has had time to arrive; for a single-symbol suffix the address means nothing, which
  // does no harm to a prefetch.
  void PrefetchSuffixStates(uint32_t c) const {
    uint32_t up = Suffix(c);
    if (up == 0 || up >= alloc.heapEnd) return;
    uint32_t s = Stats(up);
    if (s < alloc.heapEnd) __builtin_prefetch(Heap() + s);
  }

  // ---- record access ----
  uint32_t NumStats(uint32_t c) const { return Load16(c); }
  uint32_t FreqSum(uint32_t c) const { return Load16(c + 2); }
  uint32_t Stats(uint32_t c) const { return Load32(c + 4); }
  uint32_t Suffix(uint32_t c) const { return Load32(c + 8); }
  static uint32_t OneState(uint32_t c) { return c + 2; }
  uint8_t Symbol(uint32_t s) const { return Heap()[s]; }
  uint8_t Freq(uint32_t s) const { return Heap()[s + 1]; }
  uint32_t Successor(uint32_t s) const { return Load32(s + 2); }
  bool Masked(uint8_t sym) const { return charMask_[sym] == escapeCount_; }

  SubAllocator alloc;
  uint32_t context = 0;     // where the next symbol is coded
  uint32_t topContext = 0;  // highest-order context of the current position
  uint32_t foundState = 0;  // state of the symbol just coded; 0 while escaping
  int32_t maskedCount = 0;  // symbols masked so far in this step
  int32_t orderFall = 0;    // how far the current context is below the maximum order
  int32_t maxOrder = 0;
  SubRange range = {};
  // Counts into the state of the last coding run (tests, benchmark).
  uint32_t restarts = 0;

 private:
  uint8_t* Heap() const { return alloc.At(0); }
  uint32_t Load32(uint32_t off) const {
    uint32_t v;
    std::memcpy(&v, Heap() + off, 4);
    return v;
  }
  uint16_t Load16(uint32_t off) const {
    uint16_t v;
    std::memcpy(&v, Heap() + off, 2);
    return v;
  }
  void Store32(uint32_t off, uint32_t v) { std::memcpy(Heap() + off, &v, 4); }
  void Store16(uint32_t off, uint32_t v) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(Heap() + off, &w, 2);
  }
  void SetFreq(uint32_t s, uint32_t f) { Heap()[s + 1] = static_cast<uint8_t>(f); }
  void SetSuccessor(uint32_t s, uint32_t v) { Store32(s + 2, v); }
  void SetNumStats(uint32_t c, uint32_t n) { Store16(c, n); }
  void SetFreqSum(uint32_t c, uint32_t n) { Store16(c + 2, n); }
  void SetStats(uint32_t c, uint32_t s) { Store32(c + 4, s); }
  void SetSuffix(uint32_t c, uint32_t s) { Store32(c + 8, s); }
  void SwapStates(uint32_t a, uint32_t b) {
    uint8_t t[6];
    std::memcpy(t, Heap() + a, 6);
    std::memcpy(Heap() + a, Heap() + b, 6);
    std::memcpy(Heap() + b, t, 6);
  }
  // The state of sym in context c (0 when c lacks it, which a sound model never asks).
  uint32_t FindState(uint32_t c, uint8_t sym) const;

  void RestartModel();
  void ClearMask() {
    escapeCount_ = 1;
    std::memset(charMask_, 0, sizeof(charMask_));
  }
  void Rescale(uint32_t c);
  void UpdateModel();
  uint32_t CreateSuccessors(bool skip, uint32_t p1);

  // Range decoder.
  void Normalize();
  // Divides the coder's range into scale parts; false when the scale leaves no range to divide
  // (only damaged input gets there).
  bool ScaleRange() {
    if (range.scale == 0) return false;
    coderRange_ /= range.scale;
    return coderRange_ != 0;
  }
  // Whether the coder's count, (code_ - low_) / coderRange_, lies below the cumulative frequency
  // f: the same answer without the division on every step's path.
  bool CountBelow(uint32_t f) const { return code_ - low_ < uint64_t(f) * coderRange_; }
  void ApplyRange() {
    low_ += coderRange_ * range.lowCount;
    coderRange_ *= range.highCount - range.lowCount;
  }
  bool DecodeFirst(uint32_t c);
  void DecodeSingle(uint32_t c);
  bool DecodeMasked(uint32_t c);

  SeeContext seeContexts_[25][16];
  SeeContext dummySee_;
  int32_t escapeInit_ = 0;
  int32_t runLength_ = 0;
  int32_t runLengthInit_ = 0;
  uint8_t charMask_[256];
  uint8_t seeRowOf_[256];
  uint8_t singleColumnOf_[256];
  uint8_t symbolFlag_[256];
  uint8_t escapeCount_ = 0;    // mask generation: a symbol is masked when its entry equals it
  uint8_t prevSuccess_ = 0;
  uint8_t lastSymbolFlag_ = 0;
  uint16_t singleProb_[128][64];

  ByteSource* input_ = nullptr;
  uint32_t low_ = 0, code_ = 0, coderRange_ = 0;
};
