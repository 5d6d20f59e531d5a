/*
 * Keeps strings packed end to end in one buffer, each with its terminator, and stores any wide
 * forms in a second buffer, together with the narrow offset of each string that has one. GetNext
 * reads strings by position and takes a wide form only when the next recorded offset equals the
 * current position. The offsets are distinct and ascending because each string takes at least one
 * byte, so one cursor is enough.
 */
#include "platform/string_list.h"

#include <cstring>

static size_t WideLength(const WChar* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void StringList::Add(const char* text, const WChar* wide) {
  size_t offset = chars_.Count();
  chars_.Append(text, std::strlen(text) + 1);
  if (wide != nullptr && wide[0] != 0) {
    wideChars_.Append(wide, WideLength(wide) + 1);
    wideOffsets_.Push(offset);
  }
  ++count_;
}

bool StringList::GetNext(const char** text, const WChar** wide) {
  if (position_ == 0) {
    wideCursor_ = 0;
    widePosition_ = 0;
  }
  if (position_ >= chars_.Count()) return false;
  const char* s = chars_.Data() + position_;
  const WChar* w = nullptr;
  // An empty wide form is never stored, so `w` stays null for it, just as for a string added
  // without one.
  if (wideCursor_ < wideOffsets_.Count() && wideOffsets_[wideCursor_] == position_) {
    w = wideChars_.Data() + widePosition_;
    widePosition_ += WideLength(w) + 1;
    ++wideCursor_;
  }
  position_ += std::strlen(s) + 1;
  *text = s;
  if (wide != nullptr) *wide = w;
  return true;
}
