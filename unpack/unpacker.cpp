// The LZ decoder: per-file reset, the main loop, code tables, block ends, match copies and the
// window flush.
#include "unpack/unpacker.h"

#include <cstring>

#include "platform/heap.h"

using namespace lz;

namespace {

// Window bytes that must stay free ahead of decodePos before a symbol is decoded: the longest
// match one symbol produces.
constexpr uint32_t kWindowMargin = 260;
// Input bytes one LZ symbol can take at most: main code 15 bits, 5 length bits, distance code
// 15 bits, 14 high distance bits and a low-distance code of 15 bits.
constexpr int kMaxSymbolBytes = 8;

}  // namespace

Unpacker::Unpacker(UnpackStream& io) : io(io) {}

Unpacker::~Unpacker() { HeapRelease(window); }

void Unpacker::init() {
  if (window == nullptr) {
    window = static_cast<uint8_t*>(HeapAllocate(kWindowSize));
    // Cleared once so that distances reaching before the first byte read defined values.
    std::memset(window, 0, kWindowSize);
  }
  resetState(false);
}

void Unpacker::resetState(bool solid) {
  if (!solid) {
    tablesRead = false;
    std::memset(recentDistances, 0, sizeof(recentDistances));
    lastDistance = lastLength = 0;
    std::memset(previousLengths, 0, sizeof(previousLengths));
    decodePos = writePos = 0;
    ppmEscape = 2;
  }
  input.position = 0;
  input.bit = 0;
  writtenCount = 0;
  inputEnd = inputBorder = 0;
}

bool Unpacker::refillInput() {
  int unread = inputEnd - input.position;
  if (unread < 0) return false;
  if (input.position > BitInput::kSize / 2) {
    if (unread > 0) std::memmove(input.buffer, input.buffer + input.position, unread);
    input.position = 0;
    inputEnd = unread;
  }
  int got = io.ReadPacked(input.buffer + inputEnd, (BitInput::kSize - inputEnd) & ~15);
  if (got > 0) inputEnd += got;
  inputBorder = inputEnd - 30;
  return got != -1;
}

void Unpacker::unpack(int method, bool solid) {
  if (method != 29 && method != 36) return;
  if (window == nullptr) init();
  resetState(solid);
  if (!refillInput()) return;
  if ((!solid || !tablesRead) && !readCodeTables()) return;
  if (decodeLoop()) flushWindow();
}

bool Unpacker::decodeLoop() {
  for (;;) {
    decodePos &= kWindowMask;
    if (input.position > inputBorder && !refillInput()) return true;
    uint32_t free = (writePos - decodePos) & kWindowMask;
    if (free < kWindowMargin && writePos != decodePos) {
      flushWindow();
      if (writtenCount > outputLimit) return false;
      free = (writePos - decodePos) & kWindowMask;
    }
    if (blockMode == BlockMode::Ppm) {
      if (!decodePpmStep()) return true;
      continue;
    }

    // The checks above hold for this many symbols in a row: each takes at most
    // kMaxSymbolBytes of input and kWindowMargin bytes of window.
    if (writePos == decodePos) free = kWindowSize;
    int budget = (inputBorder - input.position) / kMaxSymbolBytes + 1;
    int windowBudget = static_cast<int>(free / kWindowMargin);
    if (budget > windowBudget) budget = windowBudget;
    if (budget < 1) budget = 1;

    for (; budget > 0; budget--) {
      uint32_t s = mainTable.decode(input);
      if (s < 256) {
        window[decodePos] = static_cast<uint8_t>(s);
        decodePos = (decodePos + 1) & kWindowMask;
        continue;
      }
      if (s >= kLongMatch) {
        uint32_t k = s - kLongMatch;
        uint32_t length = kLengthBase[k] + 3;
        if (kLengthBits[k]) length += input.readBits(kLengthBits[k]);
        uint32_t d = distanceTable.decode(input);
        uint32_t distance = kDistanceBase[d] + 1;
        int bits = kDistanceBits[d];
        if (bits > 0) {
          if (d > kLastNearSlot) {
            if (bits > 4) {
              distance += (input.peek16() >> (20 - bits)) << 4;
              input.skipBits(bits - 4);
            }
            if (lowDistanceRepeats > 0) {
              lowDistanceRepeats--;
              distance += prevLowDistance;
            } else {
              uint32_t v = lowDistanceTable.decode(input);
              if (v == kLowDistanceRepeat) {
                lowDistanceRepeats = kLowDistanceRepeatCount;
                distance += prevLowDistance;
              } else {
                distance += v;
                prevLowDistance = static_cast<int32_t>(v);
              }
            }
          } else {
            distance += input.readBits(bits);
          }
        }
        if (distance >= kFarDistance1) {
          length++;
          if (distance >= kFarDistance2) length++;
        }
        pushDistance(distance);
        lastDistance = distance;
        lastLength = length;
        copyMatch(length, distance);
        continue;
      }
      if (s >= kShortMatch) {
        uint32_t k = s - kShortMatch;
        uint32_t distance = kShortDistanceBase[k] + 1 + input.readBits(kShortDistanceBits[k]);
        pushDistance(distance);
        lastDistance = distance;
        lastLength = 2;
        copyMatch(2, distance);
        continue;
      }
      if (s >= kRecentDistance) {
        uint32_t k = s - kRecentDistance;
        uint32_t distance = recentDistances[k];
        for (uint32_t i = k; i > 0; i--) recentDistances[i] = recentDistances[i - 1];
        recentDistances[0] = distance;
        uint32_t r = repeatLengthTable.decode(input);
        uint32_t length = kLengthBase[r] + 2;
        if (kLengthBits[r]) length += input.readBits(kLengthBits[r]);
        lastDistance = distance;
        lastLength = length;
        copyMatch(length, distance);
        continue;
      }
      if (s == kRepeatLastMatch) {
        if (lastLength != 0) copyMatch(lastLength, lastDistance);
        continue;
      }
      // End of block or a filter record: back to the checked path after handling it.
      if (s == kEndOfBlock) {
        if (!readBlockEnd()) return true;
      } else if (!readFilterRecordLz()) {
        return true;
      }
      break;
    }
  }
}

void Unpacker::copyMatch(uint32_t length, uint32_t distance) {
  uint32_t dst = decodePos;
  uint32_t src = (dst - distance) & kWindowMask;
  decodePos = (dst + length) & kWindowMask;
  uint8_t* w = window;
  if (src < dst && dst + length <= kWindowSize) {
    uint8_t* d = w + dst;
    const uint8_t* s = w + src;
    uint32_t gap = dst - src;
    if (gap >= 8) {
      // Whole words: every word read was completed before (gap >= 8).
      if (length >= 8) {
        uint32_t i = 0;
        for (; i + 8 <= length; i += 8) std::memcpy(d + i, s + i, 8);
        if (i < length) std::memcpy(d + length - 8, s + length - 8, 8);
      } else {
        for (uint32_t i = 0; i < length; i++) d[i] = s[i];
      }
      return;
    }
    if (gap == 1) {
      std::memset(d, *s, length);
      return;
    }
    for (uint32_t i = 0; i < length; i++) d[i] = s[i];
    return;
  }
  for (uint32_t i = 0; i < length; i++) {
    w[dst] = w[src];
    dst = (dst + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
}

bool Unpacker::readCodeTables() {
  if (input.position > inputEnd - 25 && !refillInput()) return false;
  input.skipBits((8 - input.bit) & 7);
  uint32_t v = input.peek16();
  if (v & 0x8000) {
    blockMode = BlockMode::Ppm;
    return startPpmBlock();
  }
  blockMode = BlockMode::Lz;
  prevLowDistance = 0;
  lowDistanceRepeats = 0;
  if (!(v & 0x4000)) std::memset(previousLengths, 0, sizeof(previousLengths));
  input.skipBits(2);

  uint8_t codeLengths[kLengthCodeSymbols];
  for (int i = 0; i < kLengthCodeSymbols;) {
    uint32_t length = input.readBits(4);
    if (length == 15) {
      uint32_t zeros = input.readBits(4);
      if (zeros == 0) {
        codeLengths[i++] = 15;
      } else {
        for (zeros += 2; zeros > 0 && i < kLengthCodeSymbols; zeros--) codeLengths[i++] = 0;
      }
    } else {
      codeLengths[i++] = static_cast<uint8_t>(length);
    }
  }
  lengthCodeTable.build(codeLengths, kLengthCodeSymbols);

  uint8_t table[kTableSetSize];
  for (int i = 0; i < kTableSetSize;) {
    if (input.position > inputEnd - 5 && !refillInput()) return false;
    uint32_t n = lengthCodeTable.decode(input);
    if (n < 16) {
      table[i] = static_cast<uint8_t>((n + previousLengths[i]) & 0x0F);
      i++;
      continue;
    }
    uint32_t count = (n & 1) ? input.readBits(7) + 11 : input.readBits(3) + 3;
    // A repeat at the very first entry has nothing before it; it repeats length 0.
    uint8_t value = (n < 18 && i > 0) ? table[i - 1] : 0;
    for (; count > 0 && i < kTableSetSize; count--) table[i++] = value;
  }
  tablesRead = true;
  if (input.position > inputEnd) return false;

  mainTable.build(table, kMainSymbols);
  distanceTable.build(table + kMainSymbols, kDistanceSymbols);
  lowDistanceTable.build(table + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols);
  repeatLengthTable.build(table + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols,
                          kRepeatLengthSymbols);
  std::memcpy(previousLengths, table, sizeof(previousLengths));
  return true;
}

bool Unpacker::readBlockEnd() {
  uint32_t v = input.peek16();
  if (v & 0x8000) {
    input.skipBits(1);
    tablesRead = false;
    return readCodeTables();
  }
  input.skipBits(2);
  tablesRead = !(v & 0x4000);
  return false;
}

// Filter records and PPM blocks are not decoded by this build: they end the file's data.
bool Unpacker::readFilterRecordLz() { return false; }
bool Unpacker::startPpmBlock() { return false; }
bool Unpacker::decodePpmStep() { return false; }

void Unpacker::flushWindow() {
  writeArea(writePos, decodePos);
  writePos = decodePos;
}

void Unpacker::writeArea(uint32_t from, uint32_t to) {
  if (to < from) {
    writeOut(window + from, kWindowSize - from);
    writeOut(window, to);
  } else {
    writeOut(window + from, to - from);
  }
}

void Unpacker::writeOut(const uint8_t* data, uint32_t size) {
  if (writtenCount >= outputLimit) return;
  uint64_t left = outputLimit - writtenCount;
  io.WriteUnpacked(data, left < size ? static_cast<size_t>(left) : size);
  writtenCount += size;
}
