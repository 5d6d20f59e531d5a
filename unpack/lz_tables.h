// Fixed tables of the LZ format, shared by the decoder and the encoder: length slots, distance
// slots and short-distance slots (base value and number of extra bits of each slot), and the
// layout of the 404 code lengths that make up one table set.
#pragma once
#include <cstdint>

namespace lz {

constexpr uint32_t kWindowSize = 0x400000;
constexpr uint32_t kWindowMask = kWindowSize - 1;

// Alphabet sizes of the five tables.
constexpr int kMainSymbols = 299;
constexpr int kDistanceSymbols = 60;
constexpr int kLowDistanceSymbols = 17;
constexpr int kRepeatLengthSymbols = 28;
constexpr int kLengthCodeSymbols = 20;
constexpr int kTableSetSize =
    kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kRepeatLengthSymbols;  // 404

// Main-table symbols.
constexpr int kEndOfBlock = 256;
constexpr int kFilterRecord = 257;
constexpr int kRepeatLastMatch = 258;
constexpr int kRecentDistance = 259;  // 259..262
constexpr int kShortMatch = 263;      // 263..270
constexpr int kLongMatch = 271;       // 271..298

// Low-distance symbol that reuses the previous low bits for this and the next 15 far matches.
constexpr int kLowDistanceRepeat = 16;
constexpr int kLowDistanceRepeatCount = 15;
// Distance slots above this one send their low 4 bits through the low-distance table.
constexpr int kLastNearSlot = 9;

// Long matches gain one length unit from these distances on, and one more from the second.
constexpr uint32_t kFarDistance1 = 0x2000;
constexpr uint32_t kFarDistance2 = 0x40000;

// The longest match one symbol can produce (slot 27: 224 + 3 + 31, plus 2 for far distances).
constexpr uint32_t kMaxMatch = 260;

extern const uint8_t kLengthBase[28];
extern const uint8_t kLengthBits[28];
extern const uint32_t kDistanceBase[60];
extern const uint8_t kDistanceBits[60];
extern const uint8_t kShortDistanceBase[8];
extern const uint8_t kShortDistanceBits[8];

}  // namespace lz
