/*
 * Checks the path utilities with parameterized gtest tables, where each row gives an input and
 * what every function handling it must return, narrow and wide where both forms exist. ConvertPath
 * rows cover drives, network and device-namespace prefixes, absolute starts and climbing
 * components, each run with no output, a separate buffer and in place. Further tables cover name
 * splitting, forbidden characters, folder confinement, roots, volume naming, version suffixes and
 * case-insensitive comparison. A fixture switches the global DbcsTable to a double-byte code page
 * for its test and restores it afterwards.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/charset.h"

namespace {

// Widens each byte to one char16_t unit, which matches for the ASCII paths the tables give.
std::u16string U(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// ConvertPath is what keeps extracted files inside the destination: every hostile form of an
// archived name must lose its drive, network prefix, absolute start and climbing components.
struct ConvertCase {
  const char* path;
  const char* narrow;
  const char* wide;
};

class ConvertPathTest : public ::testing::TestWithParam<ConvertCase> {};

// Every case runs three narrow call forms (returned pointer, separate buffer, in place) and two
// wide forms, all expecting the same text.
TEST_P(ConvertPathTest, KeepsOnlyTheSafePart) {
  const ConvertCase& c = GetParam();
  EXPECT_STREQ(ConvertPath(c.path, nullptr), c.narrow);
  char out[kNameUnits];
  EXPECT_STREQ(ConvertPath(c.path, out), c.narrow);
  // In place, as the extraction loop calls it.
  char same[kNameUnits];
  std::strcpy(same, c.path);
  // Output equal to path works because the result is a suffix of the path and is staged in a
  // temporary before being written.
  ConvertPath(same, same);
  EXPECT_STREQ(same, c.narrow);
  std::u16string wide = U(c.path);
  EXPECT_EQ(std::u16string(ConvertPathW(wide.c_str(), nullptr)), U(c.wide));
  WChar wout[kNameUnits];
  ConvertPathW(wide.c_str(), wout);
  EXPECT_EQ(std::u16string(wout), U(c.wide));
}

// "C:\..\a\..\..\b\c" keeps what follows its last "\..\"; "//srv/share/f" keeps srv and share,
// since only backslashes open a network prefix; "\\?\C:\x" takes "?" and "C:" as server and share;
// "a\." stays, since only ".." climbs; "..a\b" and "a..\b" stay because their dots belong to a
// name.
INSTANTIATE_TEST_SUITE_P(
    Paths, ConvertPathTest,
    ::testing::Values(
        ConvertCase{"a\\b\\c.txt", "a\\b\\c.txt", "a\\b\\c.txt"},
        ConvertCase{"C:\\..\\a\\..\\..\\b\\c", "b\\c", "b\\c"},
        ConvertCase{"\\\\srv\\share\\dir\\f", "dir\\f", "dir\\f"},
        ConvertCase{"..\\..\\x", "x", "x"},
        ConvertCase{"...", "...", "..."},
        ConvertCase{"..", "", ""},
        ConvertCase{".", "", ""},             // the destination itself
        ConvertCase{"a\\..", "", ""},         // a trailing ".." climbs back to it
        ConvertCase{"a\\b\\..", "", ""},
        ConvertCase{"a/..", "", ""},
        ConvertCase{"a\\.", "a\\.", "a\\."},  // a itself: inside
        ConvertCase{"C:\\Windows\\x.dll", "Windows\\x.dll", "Windows\\x.dll"},
        ConvertCase{"C:x", "x", "x"},
        ConvertCase{"C:..\\x", "x", "x"},
        ConvertCase{"C:C:\\x", "x", "x"},
        ConvertCase{"\\etc\\passwd", "etc\\passwd", "etc\\passwd"},
        ConvertCase{"/etc/passwd", "etc/passwd", "etc/passwd"},
        ConvertCase{"//srv/share/f", "srv/share/f", "srv/share/f"},
        ConvertCase{"\\\\?\\C:\\x", "x", "x"},
        ConvertCase{"\\\\srv", "srv", "srv"},
        ConvertCase{"a\\..\\..\\..\\b", "b", "b"},
        ConvertCase{"a/../b", "b", "b"},
        ConvertCase{"a\\b\\..\\", "", ""},
        ConvertCase{".\\.\\x", "x", "x"},
        ConvertCase{"....\\x", "x", "x"},
        ConvertCase{"\\..\\", "", ""},
        ConvertCase{"C:", "", ""},
        ConvertCase{"C:\\", "", ""},
        ConvertCase{"", "", ""},
        ConvertCase{"..a\\b", "..a\\b", "..a\\b"},
        ConvertCase{"a..\\b", "a..\\b", "a..\\b"}));

struct NameCase {
  const char* path;
  const char* name;       // PointToName
  const char* folder;     // GetFilePath
  const char* removed;    // RemoveNameFromPath
  // The expected extension includes its dot, as GetExtension points at it.
  const char* extension;  // GetExtension, or null
};

class PathPartsTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathPartsTest, SplitsNameFolderAndExtension) {
  const NameCase& c = GetParam();
  EXPECT_STREQ(PointToName(c.path), c.name);
  std::u16string wide = U(c.path);
  EXPECT_EQ(std::u16string(PointToNameW(wide.c_str())), U(c.name));
  char out[kNameUnits];
  GetFilePath(c.path, out);
  EXPECT_STREQ(out, c.folder);
  std::strcpy(out, c.path);
  RemoveNameFromPath(out);
  EXPECT_STREQ(out, c.removed);
  const char* ext = GetExtension(c.path);
  if (c.extension == nullptr) {
    EXPECT_EQ(ext, nullptr);
  } else {
    ASSERT_NE(ext, nullptr);
    EXPECT_STREQ(ext, c.extension);
  }
}

// "C:" keeps "C:" as folder and removed form; "\\srv\share\f" loses the backslash after the share
// along with the name; in "dir.d/file" the dot lies in the folder, so there is no extension;
// "a\b\" has an empty name.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartsTest,
    ::testing::Values(NameCase{"C:file", "file", "C:", "C:", nullptr},
                      NameCase{"C:", "", "C:", "C:", nullptr},
                      NameCase{"\\\\srv\\share\\f", "f", "\\\\srv\\share\\", "\\\\srv\\share",
                               nullptr},
                      NameCase{"dir\\file.txt", "file.txt", "dir\\", "dir", ".txt"},
                      NameCase{"C:\\file", "file", "C:\\", "C:\\", nullptr},
                      NameCase{"\\file", "file", "\\", "\\", nullptr},
                      NameCase{"file.tar.gz", "file.tar.gz", "", "", ".gz"},
                      NameCase{"dir.d/file", "file", "dir.d/", "dir.d", nullptr},
                      NameCase{"a\\b\\", "", "a\\b\\", "a\\b", nullptr},
                      NameCase{"", "", "", "", nullptr}));

TEST(PathsTest, PointToLastCharAndExtensions) {
  char path[] = "abc";
  EXPECT_EQ(PointToLastChar(path), path + 2);
  char empty[] = "";
  EXPECT_EQ(PointToLastChar(empty), empty);
  EXPECT_TRUE(HasExtension("setup.EXE", "exe"));
  EXPECT_FALSE(HasExtension("setup.exe.txt", "exe"));
  // "exe" has no dot, so it has no extension to match.
  EXPECT_FALSE(HasExtension("exe", "exe"));
  EXPECT_TRUE(IsWildcard("a*.txt", nullptr));
  EXPECT_FALSE(IsWildcard("a.txt", nullptr));
  EXPECT_FALSE(IsWildcard(nullptr, nullptr));
  std::u16string wide = U("plain");
  // The non-empty wide name "plain" decides, hiding the '?' in the narrow one.
  EXPECT_FALSE(IsWildcard("a?", wide.c_str()));  // a non-empty wide name decides
  std::u16string empty16;
  // An empty wide name falls back to the narrow one.
  EXPECT_TRUE(IsWildcard("a?", empty16.c_str()));
}

struct UsableCase {
  const char* name;
  bool usable;
  const char* plain;     // MakeNameUsable(extended false)
  const char* extended;  // MakeNameUsable(extended true)
};

class NameUsableTest : public ::testing::TestWithParam<UsableCase> {};

TEST_P(NameUsableTest, DetectsAndRepairsForbiddenCharacters) {
  const UsableCase& c = GetParam();
  EXPECT_EQ(IsNameUsable(c.name), c.usable);
  char buffer[64];
  std::strcpy(buffer, c.name);
  MakeNameUsable(buffer, false);
  EXPECT_STREQ(buffer, c.plain);
  std::strcpy(buffer, c.name);
  MakeNameUsable(buffer, true);
  EXPECT_STREQ(buffer, c.extended);
}

// "CON" counts as usable, since only characters are checked here. "a:b" keeps its colon in the
// drive place while "ab:c" loses it; "<>", '|', '"' and tab make a name unusable, yet only the
// extended repair replaces them.
INSTANTIATE_TEST_SUITE_P(
    Paths, NameUsableTest,
    ::testing::Values(UsableCase{"a:b", true, "a:b", "a:b"},
                      UsableCase{"ab:c", false, "ab_c", "ab_c"},
                      UsableCase{"CON", true, "CON", "CON"},
                      UsableCase{"", false, "", ""},
                      UsableCase{"a<b>", false, "a<b>", "a_b_"},
                      UsableCase{"w?*", false, "w__", "w__"},
                      UsableCase{"q\"|", false, "q\"|", "q__"},
                      UsableCase{"tab\there", false, "tab\there", "tab_here"}));

// Names a script gives relative to the destination: only those that stay below it pass.
TEST(PathsTest, StaysBelowFolder) {
  // Wildcards pass, and "console", "com0" and "lpt10" are not device names; "name." trims to a
  // non-empty component.
  for (const char* below : {"a.txt", "old*.txt", "sub\\*.log", "sub/deeper/f", "*", "*.*",
                            "name.", "icon.d\\x", "console", "com0", "lpt10"})
    EXPECT_TRUE(StaysBelowFolder(below)) << below;
  // Refused for an empty component ("a\\b", "a\"), a colon anywhere ("f:stream", "C:x"), a
  // component of only dots and blanks, or a device in any component, with any extension or blanks
  // ("con.d\x", "nul .txt").
  for (const char* outside :
       {"", "..", ".", "...", ". .", "..\\victim.txt", "..\\somefolder", "sub\\..\\..\\x",
        "sub/../x", "a\\.\\b", "\\abs", "/abs", "\\\\server\\share\\f", "C:\\x", "C:x",
        "a\\\\b", "a\\", "f:stream", "CON", "nul.txt", "sub\\Aux", "com1", "LPT9.log", "nul .txt", "con.d\\x"})
    EXPECT_FALSE(StaysBelowFolder(outside)) << outside;
}

TEST(PathsTest, SlashesToBackslashes) {
  char source[] = "a/b/c";
  char out[8];
  EXPECT_STREQ(SlashesToBackslashes(source, out, sizeof out), "a\\b\\c");
  EXPECT_STREQ(source, "a/b/c");
  char small[5];
  EXPECT_STREQ(SlashesToBackslashes(source, small, sizeof small), "");  // does not fit
  // Without output the source itself is converted and returned.
  EXPECT_EQ(SlashesToBackslashes(source, nullptr, 0), source);
  EXPECT_STREQ(source, "a\\b\\c");
}

struct RootCase {
  const char* path;
  bool driveLetter;
  const char* root;
};

class PathRootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(PathRootTest, FindsTheRoot) {
  EXPECT_EQ(IsDriveLetterPath(GetParam().path), GetParam().driveLetter);
  char out[kNameUnits];
  // Prefilled so that an empty expected root proves GetPathRoot clears output.
  std::strcpy(out, "junk");
  GetPathRoot(GetParam().path, out);
  EXPECT_STREQ(out, GetParam().root);
}

// Drive letters keep their case and a bare "Z:" gains a backslash; "1:\x" is not a drive; a
// network path without a backslash after the share is its own root; other paths have the empty
// root.
INSTANTIATE_TEST_SUITE_P(Paths, PathRootTest,
                         ::testing::Values(RootCase{"c:\\x\\y", true, "c:\\"},
                                           RootCase{"Z:", true, "Z:\\"},
                                           RootCase{"1:\\x", false, ""},
                                           RootCase{"\\\\srv\\share\\x", false, "\\\\srv\\share\\"},
                                           RootCase{"\\\\srv\\share", false, "\\\\srv\\share"},
                                           RootCase{"\\x", false, ""},
                                           RootCase{"rel\\x", false, ""}));

struct VolumeCase {
  const char* name;
  bool oldNumbering;
  const char* next;
};

class NextVolumeNameTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(NextVolumeNameTest, NamesTheNextVolume) {
  char name[kNameUnits];
  std::strcpy(name, GetParam().name);
  NextVolumeName(name, GetParam().oldNumbering);
  EXPECT_STREQ(name, GetParam().next);
}

// New numbering carries into a new digit ("a.part9.vop" to "a.part10.vop") and leaves digits in
// the folder alone; exe and sfx volumes continue as vop. Old numbering restarts at v00 without a
// two-digit extension, and a carry out of both digits moves the first extension character on:
// "v99" to "w00", "999" to "A00".
INSTANTIATE_TEST_SUITE_P(
    Paths, NextVolumeNameTest,
    ::testing::Values(VolumeCase{"a.part1.vop", false, "a.part2.vop"},
                      VolumeCase{"a.part09.vop", false, "a.part10.vop"},
                      VolumeCase{"a.part9.vop", false, "a.part10.vop"},
                      VolumeCase{"a.part99.vop", false, "a.part100.vop"},
                      VolumeCase{"setup.part1.exe", false, "setup.part2.vop"},
                      VolumeCase{"setup.part3.SFX", false, "setup.part4.vop"},
                      VolumeCase{"dir2\\data.part1.vop", false, "dir2\\data.part2.vop"},
                      VolumeCase{"arc.vop", true, "arc.v00"},
                      VolumeCase{"arc.v00", true, "arc.v01"},
                      VolumeCase{"arc.v09", true, "arc.v10"},
                      VolumeCase{"arc.v99", true, "arc.w00"},
                      VolumeCase{"arc.999", true, "arc.A00"},
                      VolumeCase{"arc", true, "arc.v00"},
                      VolumeCase{"arc.", true, "arc.v00"},
                      VolumeCase{"arc.exe", true, "arc.v00"}));

TEST(PathsTest, VolumeNumberPartSkipsDigitsBeforeTheNumber) {
  char a[] = "a.part01.vop";
  // a + 7 is the '1' of "01"; in "vol2.part5.vop" b + 9 is the '5', not the '2' of "vol2"; a name
  // of only digits gives its last digit.
  EXPECT_EQ(VolumeNumberPart(a), a + 7);
  char b[] = "vol2.part5.vop";
  EXPECT_EQ(VolumeNumberPart(b), b + 9);
  char c[] = "123";
  EXPECT_EQ(VolumeNumberPart(c), c + 2);
}

struct VersionCase {
  const char* narrow;
  const char* wide;  // null: no wide name
  uint32_t version;
  const char* narrowCut;
  const char* wideCut;
};

class VersionSuffixTest : public ::testing::TestWithParam<VersionCase> {};

// The first call, without truncate, must leave the narrow name as it was; the second cuts it.
TEST_P(VersionSuffixTest, ParsesAndCuts) {
  const VersionCase& c = GetParam();
  char narrow[64];
  std::strcpy(narrow, c.narrow);
  std::u16string wide = c.wide ? U(c.wide) : u"";
  // A null wide column passes nullptr, so only the narrow name is read.
  EXPECT_EQ(ParseVersionSuffix(narrow, c.wide ? &wide[0] : nullptr, false), c.version);
  EXPECT_STREQ(narrow, c.narrow);
  EXPECT_EQ(ParseVersionSuffix(narrow, c.wide ? &wide[0] : nullptr, true), c.version);
  EXPECT_STREQ(narrow, c.narrowCut);
  if (c.wide) {
    EXPECT_EQ(std::u16string(wide.c_str()), U(c.wideCut));
  }
}

// "a;1;22x" reads after the last ';' and stops at 'x'; "f;" has no narrow digits, so the wide 7 is
// used; narrow 5 beats wide 7; with narrow "f" and wide "g;9" only the wide name holds a version.
INSTANTIATE_TEST_SUITE_P(
    Paths, VersionSuffixTest,
    ::testing::Values(VersionCase{"file.txt;3", nullptr, 3, "file.txt", nullptr},
                      VersionCase{"file.txt", nullptr, 0, "file.txt", nullptr},
                      VersionCase{"a;1;22x", nullptr, 22, "a;1", nullptr},
                      VersionCase{"f;", "f;7", 7, "f", "f"},
                      VersionCase{"f;5", "f;7", 5, "f", "f"},
                      VersionCase{"f", "g;9", 9, "f", "g"}));

struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

class CompareNoCaseTest : public ::testing::TestWithParam<CompareCase> {};

// Only the sign of a comparison is checked, so results are folded to -1, 0 or 1.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Swapping the arguments must flip the sign.
TEST_P(CompareNoCaseTest, OrdersIgnoringCase) {
  EXPECT_EQ(Sign(CompareNoCase(GetParam().a, GetParam().b)), GetParam().sign);
  EXPECT_EQ(Sign(CompareNoCase(GetParam().b, GetParam().a)), -GetParam().sign);
}

INSTANTIATE_TEST_SUITE_P(Paths, CompareNoCaseTest,
                         ::testing::Values(CompareCase{"Setup.EXE", "setup.exe", 0},
                                           CompareCase{"abc", "abd", -1},
                                           CompareCase{"ab", "abc", -1},
                                           CompareCase{"", "", 0},
                                           CompareCase{"B", "a", 1}));

TEST(PathsTest, CompareNoCaseN) {
  // With n = 5 only "PATH=" is compared; the sixth byte differs.
  EXPECT_EQ(CompareNoCaseN("PATH=x", "path=y", 5), 0);
  EXPECT_NE(CompareNoCaseN("PATH=x", "path=y", 6), 0);
  // The comparison stops at the terminators, so a larger n is harmless: equal strings compare
  // equal and a prefix sorts first.
  EXPECT_EQ(CompareNoCaseN("ab", "AB", 10), 0);  // stops at the terminators
  EXPECT_LT(CompareNoCaseN("ab", "ABC", 10), 0);
}

// With a double-byte code page a trail byte equal to '\\' must not split the name.
class DbcsPathsTest : public ::testing::Test {
 protected:
  // SetUp saves the global DbcsTable, clears it and marks 0x81 to 0x9F as lead bytes of a
  // multi-byte code page; TearDown puts the saved table back so later tests see the original.
  void SetUp() override {
    saved_ = DbcsTable;
    std::memset(&DbcsTable, 0, sizeof DbcsTable);
    DbcsTable.multiByte = 1;
    for (int c = 0x81; c <= 0x9F; ++c) DbcsTable.lead[c] = 1;
  }
  void TearDown() override { DbcsTable = saved_; }
  DbcsInfo saved_;
};

TEST_F(DbcsPathsTest, TrailBytesAreNotSeparators) {
  const char path[] = "dir\\\x83\\x.txt";  // 0x83 0x5C is one character
  // The name starts after the first backslash, as the second is the trail of 0x83.
  EXPECT_STREQ(PointToName(path), "\x83\\x.txt");
  const char dotted[] = "a.\x83.";  // the dot after the lead byte is its trail byte
  // GetExtension stops at the real dot at index 1.
  EXPECT_EQ(GetExtension(dotted), dotted + 1);
  char name[] = "\x83?a?";
  MakeNameUsable(name, false);
  // The '?' after 0x83 is its trail byte and survives; only the last '?' is replaced.
  EXPECT_STREQ(name, "\x83?a_");
  EXPECT_TRUE(IsNameUsable("\x83|x"));  // 0x83 0x7C is one character
  // Here '|' stands alone, so the name is unusable.
  EXPECT_FALSE(IsNameUsable("x|\x83"));
  char last[] = "ab\x83";  // a lead byte at the end stops at the terminator
  EXPECT_EQ(PointToLastChar(last), last + 2);
  EXPECT_EQ(NextChar(last + 2), last + 3);
  const char trail[] = "\x83\\a\\";
  // Both searches skip the trail backslash at index 1 and find the separator at index 3.
  EXPECT_EQ(FindLastChar(trail, '\\'), trail + 3);
  EXPECT_EQ(FindChar(trail, '\\'), trail + 3);
}

}  // namespace
