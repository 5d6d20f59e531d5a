/*
 * Copies text into Password's fixed buffer and wipes it with SecureWipe.
 */
#include "crypt/password.h"

#include <cstring>

#include "crypt/secure_wipe.h"

void Password::Set(const char* text) {
  // Setting from its own buffer would otherwise wipe the source first.
  if (text == text_) return;
  Clear();
  if (text == nullptr) return;
  size_t length = strnlen(text, kSize - 1);
  std::memcpy(text_, text, length);
  text_[length] = 0;
}

void Password::Clear() { SecureWipe(text_, sizeof text_); }
