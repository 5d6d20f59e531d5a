// Test support: builds LZ streams symbol by symbol, for decoder cases an encoder never
// produces, and a memory-backed UnpackStream. Table sets are sent with a flat 5-bit length
// code, so every length value is written as itself.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pack/lz_bit_writer.h"
#include "pack/lz_huffman_builder.h"
#include "unpack/lz_tables.h"
#include "unpack/unpack_stream.h"

class LzTestStream {
 public:
  static constexpr int kDist = lz::kMainSymbols;
  static constexpr int kLow = kDist + lz::kDistanceSymbols;
  static constexpr int kRepLen = kLow + lz::kLowDistanceSymbols;

  // Every symbol of every table gets a code: 9 bits main, 6 distance, 5 low and repeat length.
  static std::vector<uint8_t> FullTables() {
    std::vector<uint8_t> t(lz::kTableSetSize, 5);
    std::fill(t.begin(), t.begin() + kDist, 9);
    std::fill(t.begin() + kDist, t.begin() + kLow, 6);
    return t;
  }

  // A table set at the next byte boundary; differences = lengths sent as differences to base.
  void Tables(const std::vector<uint8_t>& t, bool differences = false,
              const std::vector<uint8_t>* base = nullptr) {
    w.Align();
    w.Put(0, 1);
    w.Put(differences ? 1 : 0, 1);
    for (int i = 0; i < lz::kLengthCodeSymbols; i++) w.Put(5, 4);
    for (int i = 0; i < lz::kTableSetSize; i++)
      w.Put((t[i] - (differences && base ? (*base)[i] : 0)) & 0x0F, 5);
    SetTables(t);
  }
  // Uses these lengths for the following symbols without sending them.
  void SetTables(const std::vector<uint8_t>& t) {
    std::memcpy(lengths, t.data(), sizeof(lengths));
    BuildCanonicalCodes(lengths, lz::kMainSymbols, codes);
    BuildCanonicalCodes(lengths + kDist, lz::kDistanceSymbols, codes + kDist);
    BuildCanonicalCodes(lengths + kLow, lz::kLowDistanceSymbols, codes + kLow);
    BuildCanonicalCodes(lengths + kRepLen, lz::kRepeatLengthSymbols, codes + kRepLen);
  }
  void Sym(int index) { w.Put(codes[index], lengths[index]); }
  void Bits(uint32_t v, int n) { w.Put(v, n); }
  void Literals(const char* s) {
    while (*s) Sym(static_cast<uint8_t>(*s++));
  }
  // A long match in its plain form: length value and distance are split into slots here; far
  // distances send their low bits as the given low symbol (-1: none, a repeat is running).
  void LongMatch(uint32_t lengthValue, uint32_t distance, int lowSymbol = -2) {
    int ls = 0;
    while (ls < 27 && lz::kLengthBase[ls + 1] <= lengthValue) ls++;
    Sym(lz::kLongMatch + ls);
    Bits(lengthValue - lz::kLengthBase[ls], lz::kLengthBits[ls]);
    uint32_t v = distance - 1;
    int ds = 0;
    while (ds < 59 && lz::kDistanceBase[ds + 1] <= v) ds++;
    Sym(kDist + ds);
    uint32_t extra = v - lz::kDistanceBase[ds];
    int bits = lz::kDistanceBits[ds];
    if (ds <= lz::kLastNearSlot) {
      Bits(extra, bits);
      return;
    }
    if (bits > 4) Bits(extra >> 4, bits - 4);
    if (lowSymbol == -2) lowSymbol = static_cast<int>(extra & 15);
    if (lowSymbol >= 0) Sym(kLow + lowSymbol);
  }
  void EndOfFile(bool keepTables) {
    Sym(lz::kEndOfBlock);
    Bits(keepTables ? 0 : 1, 2);
  }
  void NewTablesFollow() {
    Sym(lz::kEndOfBlock);
    Bits(1, 1);
  }
  std::vector<uint8_t> Finish() {
    w.Align();
    std::vector<uint8_t> out = w.bytes;
    w.Reset();
    return out;
  }

  LzBitWriter w;
  uint8_t lengths[lz::kTableSetSize] = {};
  uint16_t codes[lz::kTableSetSize] = {};
};

// Packed bytes from memory, optionally in small pieces or ending in a read failure; decoded
// bytes are collected.
class MemoryUnpackStream : public UnpackStream {
 public:
  explicit MemoryUnpackStream(std::vector<uint8_t> data = {}) : packed(std::move(data)) {}
  int ReadPacked(uint8_t* buffer, int size) override {
    requests.push_back(size);
    size_t left = packed.size() - at;
    if (left == 0 && failAtEnd) return -1;
    size_t n = std::min<size_t>({left, static_cast<size_t>(size), piece});
    if (n) std::memcpy(buffer, packed.data() + at, n);
    at += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* data, size_t size) override {
    out.insert(out.end(), data, data + size);
  }
  void Next(std::vector<uint8_t> data) {
    packed = std::move(data);
    at = 0;
  }

  std::vector<uint8_t> packed;
  size_t at = 0;
  size_t piece = SIZE_MAX;
  bool failAtEnd = false;
  std::vector<int> requests;
  std::vector<uint8_t> out;
};
