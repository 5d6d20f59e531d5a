#include "extract/name_mask.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/paths.h"

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Glob matching with one step back to the last '*': linear in practice, never recursive, so a
// hostile mask cannot make it slow beyond name length times mask length.
bool MatchesWildcard(const char* name, const char* mask) {
  const char* starMask = nullptr;
  const char* starName = nullptr;
  while (*name != 0) {
    if (*mask == '*') {
      starMask = ++mask;
      starName = name;
    } else if (*mask == '?') {
      name = NextChar(name);
      ++mask;
    } else if (*mask != 0 && Folded(*mask) == Folded(*name)) {
      ++mask;
      ++name;
    } else if (starMask != nullptr) {
      mask = starMask;
      name = starName = NextChar(starName);
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  return *mask == 0;
}

}  // namespace

bool HasWildcards(const char* mask) { return std::strpbrk(mask, "*?") != nullptr; }

bool MatchesNameMask(const char* name, const char* mask) {
  if (std::strcmp(mask, "*") == 0) return true;
  if (std::strchr(mask, '\\') == nullptr && MatchesWildcard(PointToName(name), mask)) return true;
  if (MatchesWildcard(name, mask)) return true;
  // A folder's mask selects what lies below it.
  size_t n = std::strlen(mask);
  while (n > 0 && mask[n - 1] == '\\') --n;
  if (n == 0 || std::strlen(name) <= n || name[n] != '\\') return false;
  char folder[1024];
  if (n >= sizeof folder) return false;
  std::memcpy(folder, mask, n);
  folder[n] = 0;
  char head[1024];
  std::memcpy(head, name, n);
  head[n] = 0;
  return MatchesWildcard(head, folder);
}
