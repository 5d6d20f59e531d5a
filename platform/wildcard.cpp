#include "platform/wildcard.h"

#include "platform/charset.h"

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// One step back to the last '*' on a mismatch: linear in practice and never recursive, so a
// hostile mask cannot make it slow beyond name length times mask length.
bool MatchesWildcard(const char* name, const char* mask, LetterCase letters) {
  const bool fold = letters == LetterCase::kFolded;
  const char* starMask = nullptr;
  const char* starName = nullptr;
  while (*name != 0) {
    if (*mask == '*') {
      starMask = ++mask;
      starName = name;
    } else if (*mask == '?') {
      name = NextChar(name);
      ++mask;
    } else if (*mask != 0 && (fold ? Folded(*mask) == Folded(*name) : *mask == *name)) {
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
