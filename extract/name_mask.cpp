/*
 * Matches entry names against masks with case-folded wildcards. Each rule is tried in turn: "*"
 * alone, the last component for a mask without '\', the whole name, and finally the mask taken as
 * a folder that holds the name.
 */
#include "extract/name_mask.h"

#include <cstring>

#include "platform/paths.h"
#include "platform/wildcard.h"

namespace {

bool Matches(const char* name, const char* mask) {
  return MatchesWildcard(name, mask, LetterCase::kFolded);
}

}  // namespace

bool HasWildcards(const char* mask) { return std::strpbrk(mask, "*?") != nullptr; }

bool MatchesNameMask(const char* name, const char* mask) {
  if (std::strcmp(mask, "*") == 0) return true;
  if (std::strchr(mask, '\\') == nullptr && Matches(PointToName(name), mask)) return true;
  if (Matches(name, mask)) return true;
  // A folder's mask selects what lies below it.
  size_t n = std::strlen(mask);
  while (n > 0 && mask[n - 1] == '\\') --n;
  // Example: for name "a\b\notes.txt" and mask "a\", n is 1 and name[1] is '\', so "a" is matched
  // against "a". "ab\notes.txt" fails because name[1] is 'b'.
  if (n == 0 || std::strlen(name) <= n || name[n] != '\\') return false;
  char folder[1024];
  // The test above makes the name longer than n, so once n fits the folder buffer, the head copy
  // fits too.
  if (n >= sizeof folder) return false;
  std::memcpy(folder, mask, n);
  folder[n] = 0;
  char head[1024];
  std::memcpy(head, name, n);
  head[n] = 0;
  return Matches(head, folder);
}
