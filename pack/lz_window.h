// LzWindow: the encoder's history and look-ahead, shared by the match finders and the parsers.
// Positions are offsets into buf (0 means "none" in the match tables, so a stream starts at 1).
// When the parse passes two windows, the oldest window is dropped and every position moves down
// by the window size, which keeps slots taken modulo the window where they are.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pack/lz_match_helpers.h"
#include "unpack/lz_tables.h"

struct LzWindow {
  static constexpr uint32_t kBufSize = 3 * lz::kWindowSize;
  static constexpr uint32_t kSlideAt = 2 * lz::kWindowSize;
  // Bytes kept unparsed behind the input until more comes or the file ends: a longest match's
  // room, so that the choice at a position never depends on where an Encode call ended.
  static constexpr uint32_t kLookahead = lzpack::kMaxLength + 16;

  LzWindow();
  ~LzWindow();
  LzWindow(const LzWindow&) = delete;
  LzWindow& operator=(const LzWindow&) = delete;

  // A fresh stream.
  void Reset();
  // Copies as much of data as fits behind end; returns the bytes taken.
  uint32_t Append(const uint8_t* data, size_t size);
  // Drops the oldest window of history (when pos has reached kSlideAt); returns the shift by
  // which positions moved down, or 0.
  uint32_t Slide();
  // The oldest position a match from pos may reach: in this stream and within the distance limit.
  uint32_t MatchFloor(uint32_t pos) const {
    uint32_t far = pos > lzpack::kMaxDistance ? pos - lzpack::kMaxDistance : 1;
    return far > streamStart ? far : streamStart;
  }

  uint8_t* buf = nullptr;
  uint32_t pos = 0;          // next position to parse
  uint32_t end = 0;          // end of the data in buf
  uint32_t inserted = 0;     // positions below this are in the match finder
  uint32_t streamStart = 0;  // first byte of the solid stream still in buf
  int64_t streamBase = -1;   // stream position of buf[0]
};
