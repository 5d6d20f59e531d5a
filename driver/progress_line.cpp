/*
 * Builds the console progress line. FormatProgressLine limits the percentage to 0–100 and draws a
 * 24-cell bar. It then adds the bytes done and the total, the speed and the time left, each only
 * when the data allows it. Every byte figure goes through FormatByteCount, which uses powers of
 * 1000.
 */
#include "driver/progress_line.h"

#include <cstdio>

std::string FormatByteCount(uint64_t bytes) {
  char text[32];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%u B", static_cast<unsigned>(bytes));
  } else if (bytes < 1000000) {
    // Values are divided by powers of 1000 with one decimal, so 1500 gives "1.5 KB".
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1e3);
  } else if (bytes < 1000000000) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  }
  return text;
}

std::string FormatProgressLine(int percent, uint64_t done, uint64_t total, double seconds) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  char bar[25];
  // Each cell is about 4%, rounded down: 50% fills 12 cells and 10% fills 2.
  int filled = percent * 24 / 100;
  for (int i = 0; i < 24; ++i) bar[i] = i < filled ? '#' : '.';
  bar[24] = 0;
  char line[160];
  std::snprintf(line, sizeof line, "[%s] %3d%%", bar, percent);
  std::string out = line;
  if (total == 0) return out;
  if (done > total) done = total;
  out += "  " + FormatByteCount(done) + " of " + FormatByteCount(total);
  // Speed and time left wait until a second has passed and some bytes are done.
  if (seconds < 1.0 || done == 0) return out;
  double speed = done / seconds;
  out += "  " + FormatByteCount(static_cast<uint64_t>(speed)) + "/s";
  double left = (total - done) / speed;
  // More than 99 hours left leaves the time out.
  if (left > 99 * 3600) return out;
  unsigned s = static_cast<unsigned>(left + 0.5);
  // The seconds are rounded, and hours appear from 3600 up: 68400 seconds shows as 19:00:00.
  if (s >= 3600) std::snprintf(line, sizeof line, "  %u:%02u:%02u left", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(line, sizeof line, "  %u:%02u left", s / 60, s % 60);
  return out + line;
}
