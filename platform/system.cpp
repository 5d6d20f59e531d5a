// Process services that both platforms share.
#include "platform/system.h"

int FormatMessageText(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatMessageTextV(out, size, format, args);
  va_end(args);
  return n;
}
