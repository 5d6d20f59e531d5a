// The audio filter's prediction of one channel's sample bytes: the last sample plus weighted
// terms of the differences between the samples before it. Every 32 samples each weight may
// move by one step toward what would have predicted the last stretch best: for each of the
// seven choices (no change, or one weight up or down) the sum of what its prediction would have
// missed by (dif), the least sum winning. The decoder and the encoder's transform run the very
// same steps, so each sees the residuals the other wrote.
//
// Per sample: Predict, then Update with the sample and its residual (prediction - sample).
#pragma once
#include <cstdint>
#include <cstring>

#include "unpack/distance.h"

class AudioPredictor {
 public:
  uint8_t Predict() {
    d3_ = d2_;
    d2_ = prevDelta_ - d1_;
    d1_ = prevDelta_;
    uint32_t sum = 8 * prevByte_ + static_cast<uint32_t>(k1_ * d1_) +
                   static_cast<uint32_t>(k2_ * d2_) + static_cast<uint32_t>(k3_ * d3_);
    return static_cast<uint8_t>(sum >> 3);
  }

  void Update(uint8_t value, uint8_t residual) {
    prevDelta_ = static_cast<int8_t>(value - prevByte_);
    prevByte_ = value;
    int32_t d = static_cast<int8_t>(residual) * 8;
    dif_[0] += Distance(d, 0);
    dif_[1] += Distance(d, d1_);
    dif_[2] += Distance(d, -d1_);
    dif_[3] += Distance(d, d2_);
    dif_[4] += Distance(d, -d2_);
    dif_[5] += Distance(d, d3_);
    dif_[6] += Distance(d, -d3_);
    if ((count_++ & 0x1F) != 0) return;
    int best = 0;
    for (int k = 1; k < 7; k++)
      if (dif_[k] < dif_[best]) best = k;
    std::memset(dif_, 0, sizeof(dif_));
    switch (best) {
      case 1: if (k1_ >= -16) k1_--; break;
      case 2: if (k1_ < 16) k1_++; break;
      case 3: if (k2_ >= -16) k2_--; break;
      case 4: if (k2_ < 16) k2_++; break;
      case 5: if (k3_ >= -16) k3_--; break;
      case 6: if (k3_ < 16) k3_++; break;
      default: break;
    }
  }

 private:
  uint32_t prevByte_ = 0;
  int32_t prevDelta_ = 0;
  int32_t d1_ = 0, d2_ = 0, d3_ = 0;  // the last difference, its change, the change before
  int32_t k1_ = 0, k2_ = 0, k3_ = 0;  // their weights, in eighths
  uint32_t dif_[7] = {};
  uint32_t count_ = 0;
};
