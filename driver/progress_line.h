// The progress line of the console front end: a bar and the percentage, and, when the total is
// known, the bytes done, the speed and the time left (once a second has passed, so that the
// first guess is not wild).
#pragma once
#include <cstdint>
#include <string>

// total 0: the bar and percentage alone. seconds: time since the work began.
std::string FormatProgressLine(int percent, uint64_t done, uint64_t total, double seconds);

// "512 B", "1.5 KB", "23.4 MB", "1.20 GB" (powers of 1000).
std::string FormatByteCount(uint64_t bytes);
