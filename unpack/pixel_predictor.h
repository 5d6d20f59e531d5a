// The image filter's prediction of a pixel byte from its neighbours of the same colour: the one
// of left, above and above-left closest to left + above - above-left (Paeth), ties going to
// left, then above. The filter's decoder and the encoder's transform predict by it alike.
#pragma once
#include "unpack/distance.h"

inline int PredictPixel(int left, int above, int aboveLeft) {
  uint32_t da = Distance(above, aboveLeft);
  uint32_t db = Distance(left, aboveLeft);
  uint32_t dc = Distance(left + above, 2 * aboveLeft);
  if (da <= db && da <= dc) return left;
  if (db <= dc) return above;
  return aboveLeft;
}
