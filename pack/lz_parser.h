// LzParser: chooses the symbols for the window's bytes from pos up to a limit and adds them to
// the sequence store, searching its own match finder. The encoder drives it through this
// interface whatever the level.
#pragma once
#include <cstdint>

class LzParser {
 public:
  virtual ~LzParser() = default;
  // A fresh stream.
  virtual void Reset() = 0;
  // The window's positions moved down by shift.
  virtual void Slide(uint32_t shift) {}
  // Parses up to limit (at the file's end: the window's end). Before the end a parser may stop
  // short of limit so that its choices do not depend on how the input was split.
  virtual void Parse(uint32_t limit) = 0;
};
