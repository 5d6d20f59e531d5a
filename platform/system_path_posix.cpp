// POSIX name mapping between the program's '\\'-separated names and the system's.
#include "platform/system_path_posix.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/system.h"

bool ToSystemPath(const char* name, const WChar* wideName, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = 0;
  // On the NT family a non-empty wide name takes precedence and goes through WideToAnsi; otherwise
  // the narrow name is copied, and it must fit together with its terminator.
  if (IsNtPlatform() && wideName != nullptr && wideName[0] != 0) {
    if (!WideToAnsi(wideName, out, size)) return false;
  } else {
    if (name == nullptr) return false;
    size_t length = std::strlen(name);
    if (length >= size) return false;
    std::memcpy(out, name, length + 1);
  }
  // "dir\\f.txt" becomes "dir/f.txt".
  for (char* p = out; *p != 0; ++p)
    if (*p == '\\') *p = '/';
  return true;
}

// Works in place, the reverse of ToSystemPath: "a/b" becomes "a\\b".
void FromSystemPath(char* name) {
  for (; *name != 0; ++name)
    if (*name == '/') *name = '\\';
}
