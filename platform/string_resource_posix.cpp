// String-table texts compiled into the program from the shared list.
#include <cstring>

#include "platform/string_resource.h"

namespace {
struct StringEntry {
  int id;
  const char* text;
};
// Each STRING(id, name, text) line in strings.def becomes one {id, text} entry; the name is
// dropped.
const StringEntry kStrings[] = {
#define STRING(id, name, text) {id, text},
#include "resources/strings.def"
#undef STRING
};
}  // namespace

int LoadStringResource(int id, char* buffer, size_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  for (const StringEntry& e : kStrings) {
    if (e.id != id) continue;
    // The first entry with the id wins. With a size of 4, "Hello" becomes "Hel" and 3 is returned.
    std::strncpy(buffer, e.text, size - 1);
    buffer[size - 1] = 0;
    return static_cast<int>(std::strlen(buffer));
  }
  return 0;
}
