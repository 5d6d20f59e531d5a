// Shell helpers both platforms share.
#include "platform/shell.h"

int SplitArguments(const char* text, char* storage, size_t size, const char** words,
                   int maxWords) {
  if (size == 0) return 0;
  size_t used = 0;
  int count = 0;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0 || count == maxWords || used + 1 >= size) break;
    words[count++] = storage + used;
    bool quoted = false;
    while (*p != 0 && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '"') {
        if (quoted && p[1] == '"') {
          ++p;  // "" inside quotes: one quote character
        } else {
          quoted = !quoted;
          ++p;
          continue;
        }
      }
      if (used + 1 < size) storage[used++] = *p;
      ++p;
    }
    storage[used++] = 0;  // the copy above always leaves room for it
  }
  return count;
}
