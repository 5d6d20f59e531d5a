// LzMatchFinder: what the encoder asks of every match finder, whichever parser searches it. The
// search itself belongs to the finder's own parser (hash chains: the best match at a position;
// binary trees: every candidate longer than the last).
#pragma once
#include <cstdint>

class LzMatchFinder {
 public:
  virtual ~LzMatchFinder() = default;
  // A fresh stream: no positions.
  virtual void Reset() = 0;
  // The window's positions moved down by shift; those that fall below 1 become none.
  virtual void Slide(uint32_t shift) = 0;
  // Adds the positions from..end of history that is not parsed (another coder's bytes), so that
  // later matches may reach back into it.
  virtual void Absorb(uint32_t from, uint32_t end) = 0;
};
