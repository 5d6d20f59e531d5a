// How far apart two predictions or samples are: the measure both the image and the audio
// filter choose their predictions by.
#pragma once
#include <cstdint>

inline uint32_t Distance(int a, int b) { return static_cast<uint32_t>(a > b ? a - b : b - a); }
