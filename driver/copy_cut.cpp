// CopyCut: the one bounded copy the front ends use for names and messages.
#include "driver/copy_cut.h"

#include <cstring>

void CopyCut(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t length = strnlen(text, size - 1);
  std::memmove(out, text, length);
  out[length] = 0;
}
