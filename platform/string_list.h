// StringList: narrow strings stored one after another with their terminators, each optionally
// paired with a UTF-16 form. Holds the file masks and archive names of the extraction options.
#pragma once
#include <cstddef>

#include "platform/array.h"
#include "platform/wide_char.h"

class StringList {
 public:
  // Adds a string; a non-empty wide form is stored beside it.
  void Add(const char* text, const WChar* wide = nullptr);
  size_t Count() const { return count_; }

  // Walks the strings in order: Rewind, then GetNext until it returns false. wide is null
  // for a string that was added without a wide form.
  void Rewind() { position_ = 0; }
  bool GetNext(const char** text, const WChar** wide = nullptr);

 private:
  Array<char> chars_;
  Array<WChar> wideChars_;
  Array<size_t> wideOffsets_;  // narrow offset of every string that has a wide form
  size_t count_ = 0;
  size_t position_ = 0;
  size_t wideCursor_ = 0;      // index into wideOffsets_ during a walk
  size_t widePosition_ = 0;    // position in wideChars_ during a walk
};
