/*
 * Exercises the file-system helpers inside a fresh temporary folder per test, building names with
 * '\\' between folders as the helpers expect. Most tests call a helper by its narrow name and,
 * where it matters, again by a wide name, then check the result through other helpers such as
 * GetAttributes, FileExists or FindOne. POSIX-only tests cover names that hold '\\' and the
 * folders remembered while a LinkGuard lives; the Windows-only test covers attributes set by
 * MakeFolder.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "tests/support/test_temp_folder.h"

namespace {

// Each test gets its own TempFolder; SetUp stops the test if the folder could not be made, before
// anything is created in it.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    BuildDbcsTable();
  }
  // temp_.Path() ends with '\\', so Name("") is the folder with a trailing separator and
  // Name("a\\b") a path inside it.
  std::string Name(const std::string& leaf) { return temp_ / leaf; }
  // Widens byte by byte, so it is only right for ASCII input such as the temp folder's path.
  std::u16string Wide(const std::string& narrow) {
    return std::u16string(narrow.begin(), narrow.end());
  }
  // Writes size bytes of 'x'; a failed Create or Close ends the test.
  void MakeFile(const std::string& name, int size = 3) {
    File f;
    ASSERT_TRUE(f.Create(name.c_str()));
    std::string data(size, 'x');
    f.Write(data.data(), size);
    ASSERT_TRUE(f.Close());
  }
  TempFolder temp_;
};

// MakeFolder makes one folder only: with a and b missing it reports the path as missing, and once
// CreatePath has made the chain, the existing c gives kFolderFailed rather than kFolderCreated.
TEST_F(FileSystemTest, MakeFolderTellsMissingParentsApart) {
  std::string deep = Name("a\\b\\c");
  EXPECT_EQ(MakeFolder(deep.c_str(), nullptr, 0), kFolderPathMissing);
  CreatePath(deep.c_str(), nullptr, false);
  EXPECT_TRUE(IsFolderAttributes(GetAttributes(deep.c_str())));
  EXPECT_EQ(MakeFolder(deep.c_str(), nullptr, 0), kFolderFailed);  // exists already
  EXPECT_EQ(MakeFolder(Name("new").c_str(), nullptr, 0), kFolderCreated);
}

// One CreatePath call and what must exist afterwards; missing is left unchecked when empty.
struct CreatePathCase {
  const char* path;
  bool skipLastName;
  const char* existing;  // a folder expected afterwards
  const char* missing;   // a name expected not to exist, or ""
};

class CreatePathTest : public FileSystemTest,
                       public ::testing::WithParamInterface<CreatePathCase> {};

// Runs the case twice: once by narrow name, then under "w\\" with an empty narrow name, so the
// folders can only come from the wide one.
TEST_P(CreatePathTest, CreatesTheChain) {
  const CreatePathCase& c = GetParam();
  std::string path = Name(c.path);
  CreatePath(path.c_str(), nullptr, c.skipLastName);
  EXPECT_TRUE(IsFolderAttributes(GetAttributes(Name(c.existing).c_str()))) << c.existing;
  if (c.missing[0] != 0) {
    EXPECT_FALSE(FileExists(Name(c.missing).c_str())) << c.missing;
  }
  // The same through the wide form.
  std::string widePath = Name(std::string("w\\") + c.path);
  std::u16string wide = Wide(widePath);
  CreatePath("", wide.c_str(), c.skipLastName);
  EXPECT_TRUE(IsFolderAttributes(GetAttributes(Name(std::string("w\\") + c.existing).c_str())));
}

INSTANTIATE_TEST_SUITE_P(FileSystem, CreatePathTest,
                         ::testing::Values(CreatePathCase{"x\\y\\z", false, "x\\y\\z", ""},
                                           CreatePathCase{"x\\y\\z", true, "x\\y", "x\\y\\z"},
                                           CreatePathCase{"p\\q\\", false, "p\\q", ""},
                                           CreatePathCase{"p\\q\\", true, "p\\q", ""},
                                           // A path a user typed with '/', as "vop x -o a/b/c".
                                           CreatePathCase{"s/t/u", false, "s\\t\\u", ""},
                                           CreatePathCase{"s/t/u", true, "s\\t", "s\\t\\u"}));

// A non-ASCII wide path is created and read back by its wide name alone; the narrow name passed
// beside it must not have been used.
TEST_F(FileSystemTest, CreatePathWithWideNames) {
  std::u16string wide = Wide(temp_.Path()) + u"\x0416\x0438\\caf\x00E9";
  CreatePath("unused-narrow", wide.c_str(), false);
  EXPECT_TRUE(IsFolderAttributes(GetAttributes(nullptr, wide.c_str())));
  EXPECT_FALSE(FileExists(Name("unused-narrow").c_str()));
}

// A read-only file refuses deletion until ClearAttributes removes the flag; a second delete fails
// because the file is gone, and a folder is never deleted as a file.
TEST_F(FileSystemTest, AttributesExistenceAndDeletion) {
  std::string file = Name("f.txt");
  EXPECT_EQ(GetAttributes(file.c_str()), kInvalidAttributes);
  EXPECT_FALSE(FileExists(file.c_str()));
  EXPECT_FALSE(IsFolderAttributes(kInvalidAttributes));
  MakeFile(file);
  EXPECT_TRUE(FileExists(file.c_str()));
  EXPECT_FALSE(IsFolderAttributes(GetAttributes(file.c_str())));
  EXPECT_TRUE(IsFolderAttributes(GetAttributes(temp_.Path().c_str())));
  EXPECT_TRUE(SetAttributesByName(file.c_str(), nullptr, kAttributeReadOnly));
  EXPECT_NE(GetAttributes(file.c_str()) & kAttributeReadOnly, 0u);
  EXPECT_FALSE(DeleteByName(file.c_str()));
  EXPECT_TRUE(ClearAttributes(file.c_str()));
  EXPECT_EQ(GetAttributes(file.c_str()) & kAttributeReadOnly, 0u);
  EXPECT_TRUE(DeleteByName(file.c_str()));
  EXPECT_FALSE(DeleteByName(file.c_str()));
  MakeFolder(Name("dir").c_str(), nullptr, 0);
  EXPECT_FALSE(DeleteByName(Name("dir").c_str()));  // folders are not deleted as files
}

#ifdef _WIN32
TEST_F(FileSystemTest, MakeFolderAppliesAttributes) {
  // 0x02 is the hidden attribute, used because read-only folders are not kept everywhere the tests
  // run.
  const uint32_t attribute = 0x02;  // hidden (Wine keeps no read-only folders)
  std::string dir = Name("attr");
  EXPECT_EQ(MakeFolder(dir.c_str(), nullptr, attribute), kFolderCreated);
  uint32_t attributes = GetAttributes(dir.c_str());
  EXPECT_TRUE(IsFolderAttributes(attributes));
  EXPECT_NE(attributes & attribute, 0u);
  ClearAttributes(dir.c_str());
}
#else
// The read-only bit means nothing for a folder on Windows; here it would make the folder refuse
// its own contents, so it is not applied to folders (files still get it).
TEST_F(FileSystemTest, ReadOnlyIsNotAppliedToFolders) {
  std::string dir = Name("attr");
  EXPECT_EQ(MakeFolder(dir.c_str(), nullptr, kAttributeReadOnly), kFolderCreated);
  uint32_t attributes = GetAttributes(dir.c_str());
  EXPECT_TRUE(IsFolderAttributes(attributes));
  EXPECT_EQ(attributes & kAttributeReadOnly, 0u);
  std::string file = Name("attr\\f.txt");
  MakeFile(file, 3);
  EXPECT_TRUE(SetAttributesByName(file.c_str(), nullptr, kAttributeReadOnly));
  EXPECT_NE(GetAttributes(file.c_str()) & kAttributeReadOnly, 0u);
  ClearAttributes(file.c_str());
}
#endif

// data.name carries the mask's folder part, so it equals the full name passed in, not only
// "one.bin".
TEST_F(FileSystemTest, FindOne) {
  FindData data;
  std::string file = Name("one.bin");
  MakeFile(file, 1234);
  ASSERT_TRUE(FindOne(file.c_str(), nullptr, &data));
  EXPECT_STREQ(data.name, file.c_str());
  EXPECT_EQ(data.wideName[0], 0);  // plain ASCII
  EXPECT_EQ(data.size, 1234u);
  EXPECT_FALSE(data.isFolder);
  EXPECT_TRUE(data.modificationTime.IsPresent());
  // Name("") less its trailing '\\' names the temp folder itself, which is found and marked as a
  // folder.
  ASSERT_TRUE(FindOne(Name("").substr(0, Name("").size() - 1).c_str(), nullptr, &data));
  EXPECT_TRUE(data.isFolder);
  // Even though one.bin exists, a '?' in the name makes FindOne fail instead of matching.
  EXPECT_FALSE(FindOne(Name("one.bi?").c_str(), nullptr, &data));  // never a wildcard
  EXPECT_FALSE(FindOne(Name("missing").c_str(), nullptr, &data));
}

// "*" and "*.*" must give the same set, so "*.*" also matches "sub", which has no dot.
TEST_F(FileSystemTest, FindFileListsMatchesWithoutDotEntries) {
  MakeFile(Name("a.txt"));
  MakeFile(Name("b.dat"));
  MakeFolder(Name("sub").c_str(), nullptr, 0);
  std::u16string wideFile = Wide(temp_.Path()) + u"caf\x00E9.txt";
  {
    File f;
    ASSERT_TRUE(f.Create(nullptr, wideFile.c_str()));
    ASSERT_TRUE(f.Close());
  }
  struct MaskCase {
    const char* mask;
    std::set<std::string> names;
  } cases[] = {{"*", {"a.txt", "b.dat", "sub", "caf-wide"}},
               {"*.*", {"a.txt", "b.dat", "sub", "caf-wide"}},
               {"*.txt", {"a.txt", "caf-wide"}},
               {"?.dat", {"b.dat"}},
               {"nothing*", {}}};
  for (const MaskCase& c : cases) {
    FindFile find;
    find.SetMask(Name(c.mask).c_str());
    FindData data;
    std::set<std::string> found;
    while (find.Next(&data)) {
      std::string name = PointToName(data.name);
      ASSERT_EQ(std::string(data.name), temp_.Path() + name);
      // Only the non-ASCII name fills wideName; it is filed under the fixed key "caf-wide" because
      // its narrow form is not checked here.
      if (data.wideName[0] != 0) {
        EXPECT_EQ(std::u16string(data.wideName), wideFile);
        name = "caf-wide";
      }
      EXPECT_EQ(data.isFolder, name == "sub") << name;
      found.insert(name);
    }
    EXPECT_EQ(found, c.names) << c.mask;
  }
  // A FindFile with no mask set finds nothing.
  FindFile empty;
  FindData data;
  EXPECT_FALSE(empty.Next(&data));
}

#ifndef _WIN32
// A POSIX name may hold '\\', which separates folders in the paths here: a path made from it
// would name another file ("in\\..\\x.txt" is x.txt beside in). A search passes over such
// names, or returns them marked to a caller that asks.
TEST_F(FileSystemTest, FindFilePassesOverNamesHoldingABackslash) {
  // The std library needs '/' here, so the temp path is converted before a name holding '\\' is
  // written directly.
  std::string native = temp_.Path();
  for (char& c : native)
    if (c == '\\') c = '/';
  ASSERT_EQ(MakeFolder(Name("in").c_str(), nullptr, 0), 0);
  MakeFile(Name("in\\plain.txt"));
  MakeFile(Name("x.txt"));
  { std::ofstream(native + "in/..\\x.txt") << "its own bytes"; }
  for (bool returnThem : {false, true}) {
    SCOPED_TRACE(returnThem ? "returned" : "passed over");
    FindFile find;
    find.SetMask(Name("in\\*").c_str());
    if (returnThem) find.ReturnSeparatorNames();
    std::set<std::pair<std::string, bool>> found;
    FindData data;
    while (find.Next(&data)) found.insert({PointToName(data.name), data.nameHoldsSeparator});
    std::set<std::pair<std::string, bool>> expected = {{"plain.txt", false}};
    // When returned, PointToName keeps only what follows the last '\\', giving "x.txt", and the
    // entry is marked nameHoldsSeparator.
    if (returnThem) expected.insert({"x.txt", true});
    EXPECT_EQ(found, expected);
  }
}
#endif

TEST_F(FileSystemTest, MakeFullNameJoinsTheCurrentFolder) {
  std::string cwd = std::filesystem::current_path().string();
  for (char& c : cwd)
    if (c == '/') c = '\\';
  if (cwd.back() != '\\') cwd += '\\';
  char out[kNameUnits];
  MakeFullName("rel.txt", out);
  EXPECT_EQ(std::string(out), cwd + "rel.txt");
  // "." is dropped and ".." removes the b before it, so a\.\b\..\c.txt becomes a\c.txt under the
  // current folder.
  MakeFullName("a\\.\\b\\..\\c.txt", out);
  EXPECT_EQ(std::string(out), cwd + "a\\c.txt");
  // Output may be the input buffer: the name is copied into a working buffer before output is
  // written.
  char same[kNameUnits] = "x";
  MakeFullName(same, same);
  EXPECT_EQ(std::string(same), cwd + "x");
  std::string absolute = temp_ / "abs.txt";
  MakeFullName(absolute.c_str(), out);
  EXPECT_EQ(std::string(out), absolute);
}

TEST_F(FileSystemTest, SetFolderTimesKeepsReadOnly) {
  std::string dir = Name("timed");
  ASSERT_EQ(MakeFolder(dir.c_str(), nullptr, kAttributeReadOnly), kFolderCreated);
  TimeValue when;
  when.SetFromDosTime((30u << 25) | (7u << 21) | (9u << 16) | (8u << 11));
  // Read before setting times, because where read-only folders are not kept (as on POSIX, where
  // MakeFolder does not apply it) the flag is absent from the start.
  bool keepsReadOnly = (GetAttributes(dir.c_str()) & kAttributeReadOnly) != 0;
  SetFolderTimes(dir.c_str(), &when, nullptr, nullptr);
  FindData data;
  ASSERT_TRUE(FindOne(dir.c_str(), nullptr, &data));
  EXPECT_EQ(data.writeFileTime, when.ToFileTime());
  // Wine's file system keeps no read-only folders; where they exist the flag must survive.
  EXPECT_EQ((data.attributes & kAttributeReadOnly) != 0, keepsReadOnly);
  // Setting times on a missing folder must not create it.
  SetFolderTimes(Name("missing").c_str(), &when, nullptr, nullptr);  // nothing to do
  EXPECT_FALSE(FileExists(Name("missing").c_str()));
  ClearAttributes(dir.c_str());
}

#ifndef _WIN32
// Folders found free of links are remembered while a guard lives; a link at or below the
// remembered folder, beside it under a longer name, or put in place before the next guard is
// still seen.
TEST_F(FileSystemTest, RememberedFoldersStillSeeLinks) {
  namespace fs = std::filesystem;
  // CrossesLink checks only names relative to the current folder, so the test moves into the temp
  // folder and later restores the saved one.
  std::string root = temp_.Path();
  for (char& c : root)
    if (c == '\\') c = '/';
  fs::create_directories(root + "d/sub/deeper");
  fs::create_directories(root + "elsewhere");
  fs::create_directory_symlink(root + "elsewhere", root + "d/sub/link");
  fs::create_directory_symlink(root + "elsewhere", root + "d/subx");
  char saved[4096];
  ASSERT_TRUE(CurrentFolder(saved, sizeof saved));
  ASSERT_TRUE(SetCurrentFolder(temp_.Path().c_str()));
  {
    LinkGuard guard;
    // The first check walks d, d\sub and d\sub\deeper and remembers them as free of links.
    EXPECT_FALSE(CrossesLink("d\\sub\\deeper\\f", nullptr));
    EXPECT_FALSE(CrossesLink("d\\sub\\g", nullptr));
    EXPECT_TRUE(CrossesLink("d\\sub\\link\\f", nullptr));  // below the remembered folder
    // "d\\subx" starts with the text "d\\sub" but is another entry; matching remembered folders by
    // prefix text alone would wrongly pass it.
    EXPECT_TRUE(CrossesLink("d\\subx\\f", nullptr));        // a longer name beside it
    EXPECT_FALSE(CrossesLink("d\\sub\\deeper\\f", nullptr));
  }
  // Between two runs the remembered folder becomes a link.
  fs::rename(root + "d/sub", root + "d/old");
  fs::create_directory_symlink(root + "d/old", root + "d/sub");
  {
    LinkGuard guard;
    EXPECT_TRUE(CrossesLink("d\\sub\\deeper\\f", nullptr));
  }
  EXPECT_TRUE(SetCurrentFolder(saved));
}
#endif

}  // namespace
