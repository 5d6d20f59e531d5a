// The LZ decoder: per-file reset, the main loop, code tables, block ends, match copies and the
// plain window writes (the flush with its filters is in unpacker_filters.cpp).
#include "unpack/unpacker.h"

#include <cstring>

#include "platform/heap.h"

using namespace lz;

namespace {

// Window bytes that must stay free ahead of decodePos before a symbol is decoded: the longest
// match one symbol produces (a literal entry writes two bytes at most).
constexpr uint32_t kWindowMargin = 260;
// Input bytes one LZ symbol can take at most: main code 15 bits, 5 length bits, distance code
// 15 bits, 14 high distance bits and a low-distance code of 15 bits.
constexpr int kMaxSymbolBytes = 8;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap64(x);
#else
  x = 0;
  for (int i = 0; i < 8; i++) x = (x << 8) | p[i];
  return x;
#endif
}

// For a match distance below 16 (index), the step of the 8-byte pieces that extend its first
// 8 bytes: the smallest multiple of the distance of at least 8, so that every piece reads
// bytes already written and repeats the same period.
constexpr uint8_t kPeriodStep[16] = {8, 8, 8, 9, 8, 10, 12, 14, 8, 9, 10, 11, 12, 13, 14, 15};
// How far a match copy may write past the match's end (the bytes there are put back).
constexpr uint32_t kCopyOverrun = 32;

// Copies length bytes from distance back, byte after byte in effect (a distance below the length
// repeats the last distance bytes); returns the new decode position.
//
// Away from the window's end the copy goes in whole pieces, the first 32 bytes without a branch
// on the length: the pieces run up to 31 bytes past the match, and the bytes they overrun are
// saved before and put back after, so history and unwritten output stay as they were. A source
// 16 or more bytes back is copied in 16-byte pieces, which never read bytes of the match not yet
// copied; a nearer one (a short period) gets its first 8 bytes one by one and then 8-byte pieces
// from a whole number of periods back. Near the window's end, or with the source wrapping around
// it, the copy goes byte by byte.
inline uint32_t CopyMatch(uint8_t* w, uint32_t dst, uint32_t length, uint32_t distance) {
  uint32_t src = (dst - distance) & kWindowMask;
  uint32_t next = (dst + length) & kWindowMask;
  if (src < dst && dst + length + kCopyOverrun <= kWindowSize) {
    uint8_t* d = w + dst;
    const uint8_t* s = w + src;
    uint32_t gap = dst - src;
    uint8_t after[kCopyOverrun];
    std::memcpy(after, d + length, kCopyOverrun);
    if (gap >= 16) {
      std::memcpy(d, s, 16);
      std::memcpy(d + 16, s + 16, 16);
      for (uint32_t i = 32; i < length; i += 16) std::memcpy(d + i, s + i, 16);
    } else {
      for (uint32_t i = 0; i < 8; i++) d[i] = s[i];
      const uint32_t step = kPeriodStep[gap];
      std::memcpy(d + 8, d + 8 - step, 8);
      std::memcpy(d + 16, d + 16 - step, 8);
      std::memcpy(d + 24, d + 24 - step, 8);
      for (uint32_t i = 32; i < length; i += 8) std::memcpy(d + i, d + i - step, 8);
    }
    std::memcpy(d + length, after, kCopyOverrun);
    return next;
  }
  for (uint32_t i = 0; i < length; i++) {
    w[dst] = w[src];
    dst = (dst + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
  return next;
}

// The extra-bit count that follows each symbol's code, carried by the code tables' lookups:
// length bits after long matches and repeated distances, distance bits after short matches,
// and the distance bits sent before the low-distance symbol (all but its low 4) or, for the
// near slots, all of them.
struct ExtraBitCounts {
  uint8_t main[kMainSymbols] = {};
  uint8_t distance[kDistanceSymbols] = {};
  uint8_t repeatLength[kRepeatLengthSymbols] = {};
  ExtraBitCounts() {
    for (int k = 0; k < 8; k++) main[kShortMatch + k] = kShortDistanceBits[k];
    for (int k = 0; k < 28; k++) main[kLongMatch + k] = kLengthBits[k];
    for (int d = 0; d < kDistanceSymbols; d++)
      distance[d] = static_cast<uint8_t>(kDistanceBits[d] - (d > kLastNearSlot ? 4 : 0));
    for (int r = 0; r < kRepeatLengthSymbols; r++) repeatLength[r] = kLengthBits[r];
  }
};
const ExtraBitCounts kExtraBits;

}  // namespace

Unpacker::Unpacker(UnpackStream& io) : io_(io) {}

Unpacker::~Unpacker() {
  ResetFilters();
  PageBlockRelease(window, kWindowSize);
}

void Unpacker::Init() {
  if (window == nullptr) {
    // Zeroed, so that distances reaching before the first decoded byte read defined values.
    window = static_cast<uint8_t*>(PageBlockAllocate(kWindowSize));
  }
  ResetState(false);
}

void Unpacker::ResetState(bool solid) {
  if (!solid) {
    tablesRead_ = false;
    std::memset(recentDistances_, 0, sizeof(recentDistances_));
    lastDistance_ = lastLength_ = 0;
    std::memset(previousLengths_, 0, sizeof(previousLengths_));
    decodePos = writePos = 0;
    ppmEscape = 2;
    ResetFilters();
    streamDamaged_ = false;
    streamFilterWork_ = 0;
    streamWritten_ = 0;
  }
  input.position = 0;
  input.bit = 0;
  writtenCount = 0;
  inputEnd = inputBorder = 0;
}

bool Unpacker::RefillInput() {
  int unread = inputEnd - input.position;
  if (unread < 0) return false;
  if (input.position > BitInput::kSize / 2) {
    if (unread > 0) std::memmove(input.buffer, input.buffer + input.position, unread);
    input.position = 0;
    inputEnd = unread;
  }
  int got = io_.ReadPacked(input.buffer + inputEnd, (BitInput::kSize - inputEnd) & ~15);
  if (got > 0) inputEnd += got;
  inputBorder = inputEnd - 30;
  return got != -1;
}

void Unpacker::Unpack(int method, bool solid) {
  if (method != 29 && method != 36) return;
  if (window == nullptr) Init();
  ResetState(solid);
  if (streamDamaged_) return;  // the rest of a damaged solid stream
  if (!RefillInput()) return;
  if ((!solid || !tablesRead_) && !ReadCodeTables()) return;
  if (DecodeLoop()) FlushWindow();
}

bool Unpacker::DecodeLoop() {
  for (;;) {
    decodePos &= kWindowMask;
    if (input.position > inputBorder && !RefillInput()) return true;
    uint32_t free = (writePos - decodePos) & kWindowMask;
    if (free < kWindowMargin && writePos != decodePos) {
      FlushWindow();
      if (writtenCount > outputLimit || streamDamaged_) return false;
      free = (writePos - decodePos) & kWindowMask;
      // A pending filter still holds the write position with the window full: its block is
      // longer than the window can hold, and decoding on would overwrite it.
      if (writePos != decodePos && free < kWindowMargin) {
        streamDamaged_ = true;
        return false;
      }
    }
    if (blockMode_ == BlockMode::kPpm) {
      if (!DecodePpmStep()) return true;
      if (streamDamaged_) return false;  // a match's flush ran out of filter work
      continue;
    }

    // The checks above hold for this many symbols in a row: each takes at most
    // kMaxSymbolBytes of input and kWindowMargin bytes of window. The reader loads up to 16
    // bytes past the last bit consumed, which stays below inputEnd (inputBorder is 30 short of
    // it) and always inside the buffer's spare tail.
    if (writePos == decodePos) free = kWindowSize;
    int budget = (inputBorder - input.position) / kMaxSymbolBytes + 1;
    int windowBudget = static_cast<int>(free / kWindowMargin);
    if (budget > windowBudget) budget = windowBudget;
    if (budget < 1) budget = 1;

    // The reader and the window position live in locals here: stores into the window could
    // otherwise alias them and force reloads after every byte. The bits ahead are held in a
    // 64-bit word, most significant first: its top `avail` bits are the next unread bits and
    // p the first byte not wholly in it. A refill ORs the bytes from p in below them; the bits
    // it reads past the last whole byte are the stream's own and are ORed in again, at the same
    // place, by the next refill. The load does not depend on the word, so a refill adds only a
    // shift and an OR to the chain of symbol decodes.
    const uint8_t* const in = input.buffer;
    const uint8_t* p = in + input.position + 7;
    uint32_t avail = 56 - static_cast<uint32_t>(input.bit);
    uint64_t word = Load64(in + input.position) << input.bit;
    uint32_t dp = decodePos;
    uint8_t* const win = window;
    // The match state too, for the same reason; written back after the run.
    uint32_t recent[4] = {recentDistances_[0], recentDistances_[1], recentDistances_[2],
                          recentDistances_[3]};
    uint32_t lastDist = lastDistance_;
    uint32_t lastLen = lastLength_;
    int32_t prevLow = prevLowDistance_;
    int32_t lowRepeats = lowDistanceRepeats_;
    auto push = [&](uint32_t distance) {
      recent[3] = recent[2];
      recent[2] = recent[1];
      recent[1] = recent[0];
      recent[0] = distance;
    };
    // Leaves at least 56 bits in the word.
    auto refill = [&] {
      word |= Load64(p) >> avail;
      p += (63 - avail) >> 3;
      avail |= 56;
    };
    // Drops the bits of a single symbol's entry, its code and extra bits; *extra receives the
    // value of the extra bits, read off the word as it was (0 when there are none).
    auto take = [&](uint32_t q, uint32_t* extra) -> uint32_t {
      uint64_t afterCode = word << HuffmanTable::EntryCodeLength(q);
      *extra = static_cast<uint32_t>((afterCode >> (63 - HuffmanTable::EntryExtra(q))) >> 1);
      uint32_t n = HuffmanTable::EntryBits(q);
      word <<= n;
      avail -= n;
      return HuffmanTable::EntrySymbol(q);
    };
    // The distance, low-distance and repeat-length tables: all of at most 64 symbols.
    auto symbol = [&](const HuffmanTable& table, uint32_t* extra) -> uint32_t {
      return take(table.EntryNarrow(word), extra);
    };

    // A literal entry: one literal or two. The byte after the first is written either way
    // (for a single literal, with the byte that is there already), which spares a branch on the
    // pair flag; it lies inside the free margin.
    auto putLiterals = [&](uint32_t q) {
      uint32_t pair = (q & HuffmanTable::kPairFlag) != 0;
      uint32_t next = (dp + 1) & kWindowMask;
      uint32_t keep = pair - 1;  // all ones for a single literal
      uint32_t second = ((q >> 8) & 0xFF & ~keep) | (win[next] & keep);
      win[dp] = static_cast<uint8_t>(q);
      win[next] = static_cast<uint8_t>(second);
      dp = (dp + 1 + pair) & kWindowMask;
    };

    uint32_t s = 0;
    for (; budget > 0; budget--) {
      if (avail < 22) refill();  // a main code with its extra bits
      // The window ahead holds bytes written a window's length ago, long gone from the cache:
      // asking for them early keeps the reads of a literal entry and of a match copy's overrun
      // from waiting on memory.
      __builtin_prefetch(win + ((dp + 512) & kWindowMask), 1);
      uint32_t q = mainTable_.EntryWide(word);
      if (q & HuffmanTable::kLiteralFlag) {
        uint32_t n = HuffmanTable::EntryBits(q);
        word <<= n;
        avail -= n;
        putLiterals(q);
        continue;
      }
      uint32_t extra;
      s = take(q, &extra);
      refill();
      if (s >= kLongMatch) {
        uint32_t k = s - kLongMatch;
        uint32_t length = kLengthBase[k] + 3 + extra;
        uint32_t d = symbol(distanceTable_, &extra);
        // Near slots send all their distance bits; far ones all but the low 4, which come
        // from the low-distance table (or repeat the last ones). The low symbol's lookup is
        // made either way and its bits dropped only for a far slot, so that the mix of near
        // and far distances costs no mispredicted branch.
        const bool far = d > kLastNearSlot;
        uint32_t distance = kDistanceBase[d] + 1 + (extra << (far ? 4 : 0));
        uint32_t q = lowDistanceTable_.EntryNarrow(word);
        const bool readLow = far && lowRepeats == 0;
        uint32_t lowBits = readLow ? HuffmanTable::EntryBits(q) : 0;
        word <<= lowBits;
        avail -= lowBits;
        uint32_t v = HuffmanTable::EntrySymbol(q);
        if (far && (lowRepeats > 0 || v == kLowDistanceRepeat)) {
          lowRepeats = lowRepeats > 0 ? lowRepeats - 1 : kLowDistanceRepeatCount;
          distance += prevLow;
        } else {
          distance += far ? v : 0;
          prevLow = far ? static_cast<int32_t>(v) : prevLow;
        }
        length += (distance >= kFarDistance1) + (distance >= kFarDistance2);
        push(distance);
        lastDist = distance;
        lastLen = length;
        dp = CopyMatch(win, dp, length, distance);
        continue;
      }
      if (s >= kShortMatch) {
        uint32_t k = s - kShortMatch;
        uint32_t distance = kShortDistanceBase[k] + 1 + extra;
        push(distance);
        lastDist = distance;
        lastLen = 2;
        // Two bytes one after the other: right for every distance, without branches.
        uint32_t src = (dp - distance) & kWindowMask;
        win[dp] = win[src];
        win[(dp + 1) & kWindowMask] = win[(src + 1) & kWindowMask];
        dp = (dp + 2) & kWindowMask;
        continue;
      }
      if (s >= kRecentDistance) {
        uint32_t k = s - kRecentDistance;
        uint32_t distance = recent[k];
        // The chosen distance moves to the front, the ones before it one place back
        // (selects rather than a loop of k steps).
        recent[3] = k >= 3 ? recent[2] : recent[3];
        recent[2] = k >= 2 ? recent[1] : recent[2];
        recent[1] = k >= 1 ? recent[0] : recent[1];
        recent[0] = distance;
        uint32_t r = symbol(repeatLengthTable_, &extra);
        uint32_t length = kLengthBase[r] + 2 + extra;
        lastDist = distance;
        lastLen = length;
        dp = CopyMatch(win, dp, length, distance);
        continue;
      }
      if (s == kRepeatLastMatch) {
        if (lastLen != 0) dp = CopyMatch(win, dp, lastLen, lastDist);
        continue;
      }
      break;  // end of block or filter record
    }
    uint32_t consumed = static_cast<uint32_t>(p - in) * 8 - avail;
    input.position = static_cast<int>(consumed >> 3);
    std::memcpy(recentDistances_, recent, sizeof(recent));
    lastDistance_ = lastDist;
    lastLength_ = lastLen;
    prevLowDistance_ = prevLow;
    lowDistanceRepeats_ = lowRepeats;
    input.bit = static_cast<int>(consumed & 7);
    decodePos = dp;
    if (budget > 0) {
      // Back to the checked path after the block end or the filter record.
      if (s == kEndOfBlock) {
        if (!ReadBlockEnd()) return true;
      } else if (!ReadFilterRecordLz()) {
        return true;
      }
    }
  }
}

bool Unpacker::ReadCodeTables() {
  if (input.position > inputEnd - 25 && !RefillInput()) return false;
  input.SkipBits((8 - input.bit) & 7);
  uint32_t v = input.Peek16();
  if (v & 0x8000) {
    blockMode_ = BlockMode::kPpm;
    return StartPpmBlock();
  }
  blockMode_ = BlockMode::kLz;
  prevLowDistance_ = 0;
  lowDistanceRepeats_ = 0;
  if (!(v & 0x4000)) std::memset(previousLengths_, 0, sizeof(previousLengths_));
  input.SkipBits(2);

  uint8_t codeLengths[kLengthCodeSymbols];
  for (int i = 0; i < kLengthCodeSymbols;) {
    uint32_t length = input.ReadBits(4);
    if (length == 15) {
      uint32_t zeros = input.ReadBits(4);
      if (zeros == 0) {
        codeLengths[i++] = 15;
      } else {
        for (zeros += 2; zeros > 0 && i < kLengthCodeSymbols; zeros--) codeLengths[i++] = 0;
      }
    } else {
      codeLengths[i++] = static_cast<uint8_t>(length);
    }
  }
  lengthCodeTable_.Build(codeLengths, kLengthCodeSymbols);

  uint8_t table[kTableSetSize];
  for (int i = 0; i < kTableSetSize;) {
    if (input.position > inputEnd - 5 && !RefillInput()) return false;
    uint32_t n = lengthCodeTable_.Decode(input);
    if (n < 16) {
      table[i] = static_cast<uint8_t>((n + previousLengths_[i]) & 0x0F);
      i++;
      continue;
    }
    uint32_t count = (n & 1) ? input.ReadBits(7) + 11 : input.ReadBits(3) + 3;
    // A repeat at the very first entry has nothing before it; it repeats length 0.
    uint8_t value = (n < 18 && i > 0) ? table[i - 1] : 0;
    for (; count > 0 && i < kTableSetSize; count--) table[i++] = value;
  }
  tablesRead_ = true;
  if (input.position > inputEnd) return false;

  mainTable_.Build(table, kMainSymbols, kExtraBits.main, true);
  distanceTable_.Build(table + kMainSymbols, kDistanceSymbols, kExtraBits.distance);
  lowDistanceTable_.Build(table + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols);
  repeatLengthTable_.Build(table + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols,
                           kRepeatLengthSymbols, kExtraBits.repeatLength);
  std::memcpy(previousLengths_, table, sizeof(previousLengths_));
  return true;
}

bool Unpacker::ReadBlockEnd() {
  uint32_t v = input.Peek16();
  if (v & 0x8000) {
    input.SkipBits(1);
    tablesRead_ = false;
    return ReadCodeTables();
  }
  input.SkipBits(2);
  tablesRead_ = !(v & 0x4000);
  return false;
}

bool Unpacker::StartPpmBlock() { return ppm_.StartBlock(*this, ppmEscape); }

// One byte of a PPM block, or the sequence an escape byte introduces: 0 a new block header,
// 2 the end of the file, 3 a filter record, 4 and 5 match copies; any other code stands for the
// escape byte itself. False leaves the main loop.
bool Unpacker::DecodePpmStep() {
  int c = ppm_.DecodeByte();
  if (c < 0) return false;
  if (c != ppmEscape) {
    window[decodePos++] = static_cast<uint8_t>(c);
    return true;
  }
  int n = ppm_.DecodeByte();
  switch (n) {
    case 0:
      return ReadCodeTables();
    case -1:
    case 2:
      return false;
    case 3:
      return ReadFilterRecordPpm([this] { return ppm_.DecodeByte(); });
    case 4: {
      uint32_t distance = 0;
      for (int i = 0; i < 3; i++) {
        int b = ppm_.DecodeByte();
        if (b < 0) return false;
        distance = (distance << 8) | static_cast<uint32_t>(b);
      }
      int length = ppm_.DecodeByte();
      if (length < 0) return false;
      CopyPpmMatch(static_cast<uint32_t>(length) + 32, distance + 2);
      return true;
    }
    case 5: {
      int length = ppm_.DecodeByte();
      if (length < 0) return false;
      CopyPpmMatch(static_cast<uint32_t>(length) + 4, 1);
      return true;
    }
    default:
      window[decodePos++] = static_cast<uint8_t>(c);
      return true;
  }
}

// PPM matches may be longer than the window margin the main loop keeps: flush first when the
// copy would reach bytes not yet written.
void Unpacker::CopyPpmMatch(uint32_t length, uint32_t distance) {
  uint32_t free = (writePos - decodePos) & kWindowMask;
  if (writePos != decodePos && free <= length) FlushWindow();
  if (streamDamaged_) return;
  decodePos = CopyMatch(window, decodePos & kWindowMask, length, distance);
}

void Unpacker::WriteArea(uint32_t from, uint32_t to) {
  if (to < from) {
    WriteOut(window + from, kWindowSize - from);
    WriteOut(window, to);
  } else {
    WriteOut(window + from, to - from);
  }
}

void Unpacker::WriteOut(const uint8_t* data, uint32_t size) {
  if (writtenCount >= outputLimit) return;
  uint64_t left = outputLimit - writtenCount;
  size_t passed = left < size ? static_cast<size_t>(left) : size;
  io_.WriteUnpacked(data, passed);
  streamWritten_ += passed;
  writtenCount += size;
}
