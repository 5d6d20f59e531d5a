// Password: the one form a password takes in memory: at most 127 bytes of ANSI text and a
// terminator in a fixed 128-byte buffer, wiped when it is replaced, cleared or goes away.
// It is never copied implicitly, so every copy is one that is wiped.
#pragma once
#include <cstddef>

class Password {
 public:
  static constexpr size_t kSize = 128;

  Password() = default;
  explicit Password(const char* text) { Set(text); }
  ~Password() { Clear(); }
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  const char* Text() const { return text_; }
  bool IsEmpty() const { return text_[0] == 0; }
  // Takes at most kSize - 1 bytes of text.
  void Set(const char* text);
  void CopyFrom(const Password& other) { Set(other.text_); }
  void Clear();
  // For code that reads a password in place: kSize bytes, to be left terminated.
  char* Buffer() { return text_; }

 private:
  char text_[kSize] = {};
};
