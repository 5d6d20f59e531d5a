#include "extract/name_mask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
  const char* name;
  const char* mask;
  bool selected;
};

TEST(NameMask, SelectsByWildcardFolderAndCase) {
  const MaskCase cases[] = {
      {"a\\b\\notes.txt", "*", true},
      {"a\\b\\notes.txt", "a\\b\\notes.txt", true},
      {"a\\b\\notes.txt", "A\\B\\NOTES.TXT", true},        // letters without case
      {"a\\b\\notes.txt", "*.txt", true},                  // no separator: the last component
      {"a\\b\\notes.txt", "notes.txt", true},
      {"a\\b\\notes.txt", "b\\notes.txt", false},          // a path is held against the whole name
      {"a\\b\\notes.txt", "a\\*.txt", true},               // '*' crosses separators
      {"a\\b\\notes.txt", "a\\?\\notes.txt", true},
      {"a\\b\\notes.txt", "a\\??\\notes.txt", false},
      {"a\\b\\notes.txt", "*.tx", false},
      {"a\\b\\notes.txt", "a", true},                      // a folder selects what is below it
      {"a\\b\\notes.txt", "a\\", true},
      {"a\\b\\notes.txt", "a\\b", true},
      {"a\\b\\notes.txt", "a\\?", true},
      {"a\\bc\\notes.txt", "a\\b", false},                 // not a folder prefix
      {"ab\\notes.txt", "a", false},
      {"a", "a\\b", false},
      {"readme", "read*me*", true},
      {"readme", "*e*e*e", false},
      {"", "*.txt", false},
      {"x.txt", "", false},
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(MatchesNameMask(c.name, c.mask), c.selected) << c.name << " / " << c.mask;
}

// A mask of many stars against a long name that almost matches must end quickly (no
// exponential back-tracking); the test would hang otherwise.
TEST(NameMask, ManyStarsStayLinear) {
  std::string name(4000, 'a');
  std::string mask;
  for (int i = 0; i < 200; ++i) mask += "*a";
  mask += "b";
  EXPECT_FALSE(MatchesNameMask(name.c_str(), mask.c_str()));
}

TEST(NameMask, TellsWildcards) {
  EXPECT_TRUE(HasWildcards("*.txt"));
  EXPECT_TRUE(HasWildcards("a?c"));
  EXPECT_FALSE(HasWildcards("a\\b.txt"));
}

}  // namespace
