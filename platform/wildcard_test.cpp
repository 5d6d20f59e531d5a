#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace {

// Each name and mask under both letter rules: only letters differ between them.
TEST(Wildcard, MatchesUnderBothLetterRules) {
  const struct {
    const char* name;
    const char* mask;
    bool exact;
    bool folded;
  } cases[] = {
      {"notes.txt", "notes.txt", true, true},
      {"Notes.TXT", "notes.txt", false, true},
      {"Notes.TXT", "*.txt", false, true},
      {"notes.txt", "*.TXT", false, true},
      {"a1.b", "A?.B", false, true},
      {"abc", "a?c", true, true},
      {"ac", "a?c", false, false},          // '?' needs a character
      {"aXbXc", "*X*c", true, true},        // a later '*' retried after a false start
      {"aXbXc", "*x*C", false, true},
      {"abab", "*ab", true, true},
      {"abab", "*ba", false, false},
      {"", "*", true, true},
      {"", "", true, true},
      {"a", "", false, false},
      {"a[b]", "a[b]", true, true},         // brackets are plain characters
      {"[", "@", false, false},             // '@' and '[' are no case pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.name, c.mask, LetterCase::kExact), c.exact)
        << c.name << " / " << c.mask;
    EXPECT_EQ(MatchesWildcard(c.name, c.mask, LetterCase::kFolded), c.folded)
        << c.name << " / " << c.mask;
  }
}

}  // namespace
