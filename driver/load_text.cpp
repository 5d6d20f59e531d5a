// LoadText: string-table texts by id, in a ring of eight buffers so that several results can be
// arguments of one formatted message.
#include <cstring>

#include "driver/messages.h"

namespace {
struct StringEntry {
  int id;
  const char* text;
};
const StringEntry kStrings[] = {
#define STRING(id, name, text) {id, text},
#include "resources/strings.def"
#undef STRING
};
}  // namespace

const char* LoadText(int id) {
  static char ring[8][256];
  static int next = 0;
  next = (next + 1) & 7;
  char* buffer = ring[next];
  buffer[0] = 0;
  for (const StringEntry& e : kStrings) {
    if (e.id == id) {
      std::strncpy(buffer, e.text, 255);
      buffer[255] = 0;
      break;
    }
  }
  return buffer;
}
