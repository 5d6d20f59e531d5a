// Path and name utilities. Narrow names are stepped char-wise (through DbcsTable) where a trail
// byte could be mistaken for a separator, dot or digit; ConvertPath works byte-wise.
#include "platform/paths.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"

namespace {

// In a multi-byte code page the step goes through NextChar so that a lead byte and its trail move
// together; otherwise it is one byte.
const char* Step(const char* p) { return DbcsTable.multiByte ? NextChar(p) : p + 1; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies at most 1023 units of source into output through a temporary buffer, so that output
// may overlap source.
template <typename Char>
void CopyThrough(const Char* source, Char* output) {
  // At most kNameUnits - 1 units are copied, so the terminator always fits an output of kNameUnits
  // units.
  Char temp[kNameUnits];
  size_t n = 0;
  while (n < kNameUnits - 1 && source[n] != 0) {
    temp[n] = source[n];
    ++n;
  }
  for (size_t i = 0; i < n; ++i) output[i] = temp[i];
  output[n] = 0;
}

// The common part of ConvertPath and ConvertPathW: steps 1 and 2 on units.
template <typename Char>
const Char* SafePart(const Char* path) {
  const Char* p = path;
  // After the last separator-dot-dot-separator anywhere in the path; a separator-dot-dot at
  // its end leaves nothing.
  for (const Char* s = path; *s != 0; ++s) {
    // Example: in "C:\..\a\..\..\b\c" the last match is the "\..\" before b, so p starts at "b\c";
    // "\...x" does not match, since s[3] must be a separator or the end.
    if (IsPathSeparator(s[0]) && s[1] == '.' && s[2] == '.') {
      if (IsPathSeparator(s[3])) p = s + 4;
      else if (s[3] == 0) p = s + 3;
    }
  }
  while (*p != 0) {
    const Char* q = p;
    if (q[0] != 0 && q[1] == ':') q += 2;  // a drive
    // Only backslashes open a network prefix: "\\?\C:\x" takes "?" as server and "C:" as share,
    // leaving "x"; a "//srv" start is left to the separator run below.
    if (q[0] == '\\' && q[1] == '\\') {    // a network prefix: server and share
      const Char* a = q + 2;
      while (*a != 0 && *a != '\\') ++a;
      if (*a == '\\') {
        const Char* b = a + 1;
        while (*b != 0 && *b != '\\') ++b;
        if (*b == '\\') q = b + 1;
      }
    }
    // A run of separators and dots, up to its last separator.
    for (const Char* s = q; *s != 0 && (IsPathSeparator(*s) || *s == '.'); ++s)
      if (IsPathSeparator(*s)) q = s + 1;
    // Each pass that strips something moves p forward, and one that strips nothing ends the loop;
    // repeating catches stacked prefixes, as "C:C:\x" loses one drive per pass.
    if (q == p) break;
    p = q;
  }
  return p;
}

// "." and ".." name the destination itself (or above it): nothing of them is kept.
template <typename Char>
size_t DestinationItselfLength(const Char* p) {
  // Skipping these units lands on the terminator, giving an empty name; "..a" or "..." stay as
  // ordinary names.
  if (p[0] == '.' && p[1] == 0) return 1;
  if (p[0] == '.' && p[1] == '.' && p[2] == 0) return 2;
  return 0;
}

}  // namespace

bool IsPathSeparator(int c) { return c == '\\' || c == '/'; }
bool IsDriveSeparator(int c) { return c == ':'; }

const char* PointToName(const char* path) {
  const char* found = nullptr;
  for (const char* p = path; *p != 0; p = Step(p))
    if (IsPathSeparator(*p)) found = p + 1;
  if (found != nullptr) return found;
  // The drive form needs a first byte that is not a lead byte, or the ':' would be its trail byte.
  if (path[0] != 0 && path[1] == ':' && !DbcsTable.lead[static_cast<unsigned char>(path[0])])
    return path + 2;
  return path;
}

const WChar* PointToNameW(const WChar* path) {
  size_t length = WideLength(path);
  for (size_t i = length; i > 0; --i)
    if (IsPathSeparator(path[i - 1])) return path + i;
  if (length >= 2 && path[1] == ':') return path + 2;
  return path;
}

char* PointToLastChar(char* path) {
  char* last = path;
  for (char* p = path; *p != 0; p = const_cast<char*>(Step(p))) last = p;
  return last;
}

void GetFilePath(const char* path, char* output) {
  size_t length = static_cast<size_t>(PointToName(path) - path);
  if (length > kNameUnits - 1) length = kNameUnits - 1;
  std::memmove(output, path, length);
  output[length] = 0;
}

void RemoveNameFromPath(char* path) {
  char* name = PointToName(path);
  size_t at = static_cast<size_t>(name - path);
  // at counts the prefix with its separator, which is dropped unless it is a root: "dir\f" cuts at
  // 3, while "C:\f" keeps 3 and "\f" keeps 1.
  if (at >= 2 && (path[1] != ':' || at >= 4)) --at;
  path[at] = 0;
}

const char* GetExtension(const char* name) {
  return FindLastChar(PointToName(name), '.');
}

bool HasExtension(const char* name, const char* ext) {
  const char* dot = GetExtension(name);
  return dot != nullptr && CompareNoCase(dot + 1, ext) == 0;
}

bool IsWildcard(const char* name, const WChar* wideName) {
  // A non-empty wide name decides alone; the narrow one counts only when the wide one is null or
  // empty.
  if (wideName != nullptr && wideName[0] != 0) {
    static const WChar kWildcards[] = {'*', '?', 0};
    return WideFindAny(wideName, kWildcards) != nullptr;
  }
  return name != nullptr && std::strpbrk(name, "*?") != nullptr;
}

namespace {

bool IsDeviceName(const char* component, size_t length) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  // The device is the part before the first dot, less trailing blanks ("nul .txt" too).
  size_t base = 0;
  while (base < length && component[base] != '.') ++base;
  while (base > 0 && component[base - 1] == ' ') --base;
  char upper[5] = {};
  // Only three- or four-byte bases can be devices, and this test comes before the copy, so upper
  // is never overrun.
  if (base < 3 || base > 4) return false;
  for (size_t i = 0; i < base; ++i) {
    char c = component[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (base == 3) {
    for (const char* device : kDevices)
      if (std::memcmp(upper, device, 3) == 0) return true;
    return false;
  }
  // "com0" passes as a name; "lpt10" already failed on its five-byte base.
  return (std::memcmp(upper, "COM", 3) == 0 || std::memcmp(upper, "LPT", 3) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

bool StaysBelowFolder(const char* name) {
  if (name == nullptr || name[0] == 0 || IsPathSeparator(name[0])) return false;
  // A drive ("C:", "C:x") or a stream name after the first component: neither is below.
  if (std::strchr(name, ':') != nullptr) return false;
  const char* component = name;
  // Each separator or the terminator closes a component; reaching the terminator with every
  // component accepted gives true.
  for (const char* p = name;; p = Step(p)) {
    if (*p != 0 && !IsPathSeparator(*p)) continue;
    size_t length = static_cast<size_t>(p - component);
    // Windows drops trailing dots and blanks: "..." and ". ." name the folder or its parent.
    size_t meaningful = length;
    while (meaningful > 0 && (component[meaningful - 1] == '.' || component[meaningful - 1] == ' '))
      --meaningful;
    // An empty component also gives meaningful 0, refusing "a\\b" and "a\"; the device test gets
    // the full length, extension and blanks included.
    if (meaningful == 0 || IsDeviceName(component, length)) return false;
    if (*p == 0) return true;
    component = p + 1;
  }
}

const char* ConvertPath(const char* path, char* output) {
  const char* p = SafePart(path);
  p += DestinationItselfLength(p);
  if (output != nullptr) {
    CopyThrough(p, output);
    return output;
  }
  return p;
}

const WChar* ConvertPathW(const WChar* path, WChar* output) {
  const WChar* p = SafePart(path);
  p += DestinationItselfLength(p);
  if (output != nullptr) {
    CopyThrough(p, output);
    return output;
  }
  return p;
}

bool IsNameUsable(const char* name) {
  if (name[0] == 0) return false;
  // A ':' may sit only in the first two bytes, where a drive goes: "a:b" passes, "ab:c" fails;
  // name[1] is checked first so name + 2 stays in bounds.
  if (name[1] != 0 && std::strchr(name + 2, ':') != nullptr) return false;
  // Char-wise: a trail byte may equal '|' in a double-byte code page.
  for (const char* p = name; *p != 0; p = Step(p)) {
    if (static_cast<unsigned char>(*p) < 32) return false;
    if (std::strchr("?*<>|\"", *p) != nullptr) return false;
  }
  return true;
}

void MakeNameUsable(char* name, bool extended) {
  for (char* p = name; *p != 0; p = const_cast<char*>(Step(p))) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool bad = c == '?' || c == '*';
    if (extended && (std::strchr("<>|\"", c) != nullptr || c < 32)) bad = true;
    // As in IsNameUsable, a ':' in the first two bytes is kept.
    if (c == ':' && p - name > 1) bad = true;
    if (bad) *p = '_';
  }
}

char* SlashesToBackslashes(char* source, char* output, size_t size) {
  char* target = source;
  if (output != nullptr && output != source) {
    size_t length = std::strlen(source);
    // A source too long for output leaves output empty and unconverted: "a/b/c" needs 6 bytes.
    if (length >= size) {
      if (size > 0) output[0] = 0;
      return output;
    }
    std::memcpy(output, source, length + 1);
    target = output;
  }
  for (char* p = target; *p != 0; p = const_cast<char*>(Step(p)))
    if (*p == '/') *p = '\\';
  return target;
}

bool IsDriveLetterPath(const char* path) {
  uint8_t c = OemUpper(static_cast<uint8_t>(path[0]));
  return c >= 'A' && c <= 'Z' && path[1] == ':';
}

void GetPathRoot(const char* path, char* output) {
  output[0] = 0;
  if (IsDriveLetterPath(path)) {
    // The letter keeps its case: "c:\x\y" gives "c:\"; a bare "Z:" gets its backslash.
    std::snprintf(output, kNameUnits, "%c:\\", path[0]);
    return;
  }
  if (path[0] == '\\' && path[1] == '\\') {
    size_t end = std::strlen(path);
    const char* a = std::strchr(path + 2, '\\');
    if (a != nullptr) {
      const char* b = std::strchr(a + 1, '\\');
      // The root ends at the backslash after the share; without one, as in "\\srv\share", the
      // whole path is the root.
      if (b != nullptr) end = static_cast<size_t>(b - path) + 1;
    }
    if (end > kNameUnits - 1) end = kNameUnits - 1;
    std::memmove(output, path, end);
    output[end] = 0;
  }
}

char* VolumeNumberPart(char* name) {
  size_t length = std::strlen(name);
  if (length == 0) return name;
  char* p = name + length - 1;
  while (p > name && !IsDigit(*p)) --p;
  char* last = p;
  while (p > name && IsDigit(*p)) --p;
  if (IsDigit(*p)) return last;  // the digits reach the start of the name
  // Walking left: a dot met first confirms last; a digit met first is taken instead when the name
  // part's first dot lies before it; reaching the start keeps last. "vol2.part5.vop" meets a dot
  // first and keeps the '5'.
  for (;;) {
    if (*p == '.') return last;
    if (IsDigit(*p)) {
      const char* dot = FindChar(PointToName(name), '.');
      return dot != nullptr && dot < p ? p : last;
    }
    if (p == name) return last;
    --p;
  }
}

void NextVolumeName(char* name, bool oldNumbering) {
  char* ext = GetExtension(name);
  // Both numberings first make the extension vop when it is missing, empty, exe or sfx in any
  // case.
  if (ext == nullptr) {
    std::strcat(name, ".vop");
    ext = GetExtension(name);
  } else if (ext[1] == 0 || CompareNoCase(ext + 1, "exe") == 0 ||
             CompareNoCase(ext + 1, "sfx") == 0) {
    std::strcpy(ext + 1, "vop");
  }
  if (!oldNumbering) {
    char* p = VolumeNumberPart(name);
    ++*p;
    // An overflowed digit reads '9' + 1; it becomes '0' and the carry moves left, and a carry past
    // the leftmost digit inserts a '1': "a.part99.vop" becomes "a.part100.vop".
    while (*p > '9' && *p <= '9' + 1) {
      *p = '0';
      if (p == name || !IsDigit(p[-1])) {
        // One more digit: "9" -> "10".
        std::memmove(p + 1, p, std::strlen(p) + 1);
        *p = '1';
        return;
      }
      --p;
      ++*p;
    }
    return;
  }
  // Old numbering counts in the extension's last two characters; anything but two digits restarts
  // at 00, so "arc.vop" becomes "arc.v00".
  if (!IsDigit(ext[2]) || !IsDigit(ext[3])) {
    std::strcpy(ext + 2, "00");
    return;
  }
  char* p = ext + 3;
  ++*p;
  while (*p == '9' + 1) {
    // A carry into the character after the dot turns '9' into 'A' (".999" to ".A00"); a letter
    // there just advances, so ".v99" becomes ".w00".
    if (p[-1] == '.') {
      *p = 'A';
      return;
    }
    *p = '0';
    --p;
    ++*p;
  }
}

uint32_t ParseVersionSuffix(char* name, WChar* wideName, bool truncate) {
  uint32_t version = 0;
  if (name != nullptr) {
    char* semicolon = FindLastChar(name, ';');
    if (semicolon != nullptr) {
      // Digits count up to the first other character: "a;1;22x" gives 22 and, with truncate,
      // "a;1".
      for (const char* p = semicolon + 1; IsDigit(*p); ++p) version = version * 10 + (*p - '0');
      if (truncate) *semicolon = 0;
    }
  }
  if (wideName != nullptr) {
    WChar* semicolon = WideFindLastChar(wideName, ';');
    if (semicolon != nullptr) {
      // The wide suffix is read only when the narrow one gave 0, yet the wide name is cut whenever
      // truncate is set and it has a ';'.
      if (version == 0) version = WideToNumber(semicolon + 1);
      if (truncate) *semicolon = 0;
    }
  }
  return version;
}
