// The desktop services: argument words, environment references, private temporary folders,
// folder trees, remembered values and (POSIX) .desktop files.
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "tests/support/test_temp_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// The tests write names with '\\', as the program does, but stat, fstream and std::filesystem need
// '/', so every such name passes through here first.
std::string Native(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}
#endif

// The cases cover these rules: a quoted part joins the text around it ("a\"b c\"d" gives one word,
// "ab cd"), a doubled quote inside quotes gives one literal quote, an unclosed quote runs to the
// end, "\"\"" gives an empty word, and tabs separate words like blanks do.
TEST(ShellArguments, Words) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"  -q  /s ", {"-q", "/s"}},
      {"\"two words\" x", {"two words", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"open", {"open"}},
      {"\"\" x", {"", "x"}},
      {"tab\tsep", {"tab", "sep"}},
  };
  for (const Case& c : cases) {
    char storage[256];
    const char* words[16];
    // The return value is the number of word pointers filled; the words themselves live in
    // `storage`.
    int count = SplitArguments(c.text, storage, sizeof storage, words, 16);
    EXPECT_EQ(std::vector<std::string>(words, words + count), c.words) << c.text;
  }
}

// With room for two words, "a b c d" yields 2. With 8 bytes of storage, the 12-letter word is cut
// to 7 letters plus its terminator.
TEST(ShellArguments, LimitsKept) {
  char storage[8];
  const char* words[2];
  EXPECT_EQ(SplitArguments("a b c d", storage, sizeof storage, words, 2), 2);
  EXPECT_EQ(SplitArguments("abcdefghijkl", storage, sizeof storage, words, 2), 1);
  EXPECT_STREQ(words[0], "abcdefg");
}

// A set variable between percent signs is replaced. An unset one, a lone '%' and "%%" stay as
// written.
TEST(ShellEnvironment, Expansion) {
  ASSERT_TRUE(SetEnvironmentValue("KELVOX_EXPAND", "value"));
  struct Case {
    const char* text;
    const char* expanded;
  };
  const Case cases[] = {
      {"%KELVOX_EXPAND%", "value"},
      {"a%KELVOX_EXPAND%b%KELVOX_EXPAND%", "avaluebvalue"},
      {"%KELVOX_NOT_SET%", "%KELVOX_NOT_SET%"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"%KELVOX_NOT_SET%KELVOX_EXPAND%", "%KELVOX_NOT_SET%KELVOX_EXPAND%"},
  };
  for (const Case& c : cases) {
    char out[64];
    ExpandEnvironment(c.text, out, sizeof out);
    EXPECT_STREQ(out, c.expanded) << c.text;
  }
  char small[8];
  // The 8-byte buffer holds 7 characters: "value" and then "va" from the second reference.
  ExpandEnvironment("%KELVOX_EXPAND%%KELVOX_EXPAND%", small, sizeof small);
  EXPECT_STREQ(small, "valueva");  // cut to the buffer
}

// Two calls with the same prefix must give two different folders, each named from the prefix and,
// on POSIX, readable only by its owner.
TEST(ShellFolders, PrivateTempFoldersAreNew) {
  char first[1024], second[1024];
  ASSERT_TRUE(MakePrivateTempFolder("VopSFX", first, sizeof first));
  ASSERT_TRUE(MakePrivateTempFolder("VopSFX", second, sizeof second));
  EXPECT_STRNE(first, second);
  for (const char* folder : {first, second}) {
    EXPECT_EQ(std::string(PointToName(folder)).substr(0, 6), "VopSFX");
    EXPECT_TRUE(IsFolderAttributes(GetAttributes(folder)));
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(Native(folder).c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
    EXPECT_TRUE(RemoveFolderTree(folder));
    // Once the folder is removed, asking for its attributes gives kInvalidAttributes.
    EXPECT_EQ(GetAttributes(folder), kInvalidAttributes);
  }
}

#ifdef _WIN32
TEST(ShellFolders, SpecialFoldersExist) {
  for (int id : {kFolderPrograms, kFolderStartMenu, kFolderStartup, kFolderDesktop}) {
    char path[1024];
    EXPECT_TRUE(SpecialFolderPath(id, path, sizeof path)) << id;
  }
}
#else

// A link in the tree is removed, never followed.
TEST(ShellFolders, TreeRemovalKeepsWhatLinksPointTo) {
  TempFolder temp;
  fs::create_directories(Native(temp / "tree\\locked\\inner"));
  fs::create_directories(Native(temp / "outside"));
  std::ofstream(Native(temp / "outside\\precious")) << "keep";
  std::ofstream(Native(temp / "tree\\locked\\inner\\f")) << "x";
  fs::create_directory_symlink(Native(temp / "outside"), Native(temp / "tree\\link"));
  // Mode 0500 takes write permission away from "locked", so the entries inside it cannot be
  // unlinked as they are; the test still expects the whole tree to go.
  chmod(Native(temp / "tree\\locked").c_str(), 0500);
  EXPECT_TRUE(RemoveFolderTree((temp / "tree").c_str()));
  EXPECT_FALSE(fs::exists(Native(temp / "tree")));
  // The file reached through the link must survive, since the link itself was the only thing to
  // remove.
  EXPECT_TRUE(fs::exists(Native(temp / "outside\\precious")));
}

TEST(ShellPosix, XdgFolders) {
  TempFolder temp;
  std::string data = Native(temp / "data"), config = Native(temp / "config");
  std::string home = Native(temp / "home");
  // HOME is restored at the end so later tests see the same environment.
  std::string savedHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // A relative XDG_DESKTOP_DIR is ignored, so the desktop falls back to HOME plus "/Desktop".
  setenv("XDG_DESKTOP_DIR", "relative/ignored", 1);
  struct Case {
    int id;
    std::string path;
  };
  const Case cases[] = {{kFolderPrograms, data + "/applications"},
                        {kFolderStartMenu, data + "/applications"},
                        {kFolderStartup, config + "/autostart"},
                        {kFolderDesktop, home + "/Desktop"}};
  for (const Case& c : cases) {
    char path[1024];
    ASSERT_TRUE(SpecialFolderPath(c.id, path, sizeof path));
    EXPECT_EQ(Native(path), c.path);
  }
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  // An absolute XDG_DESKTOP_DIR is taken as it stands.
  setenv("XDG_DESKTOP_DIR", "/absolute/desktop", 1);
  char path[1024];
  ASSERT_TRUE(SpecialFolderPath(kFolderDesktop, path, sizeof path));
  EXPECT_EQ(Native(path), "/absolute/desktop");
  unsetenv("XDG_DESKTOP_DIR");
  // Without HOME nor the XDG variables there is no folder.
  unsetenv("HOME");
  EXPECT_FALSE(SpecialFolderPath(kFolderPrograms, path, sizeof path));
  setenv("HOME", savedHome.c_str(), 1);
}

// The expected text shows how each field is written: the newline in the comment becomes "\\n",
// each Exec word is quoted and its '%' doubled, Path is the target's folder, and every '\\' in a
// name becomes '/'.
TEST(ShellPosix, DesktopFile) {
  TempFolder temp;
  std::string link = temp / "Tool.desktop";
  ASSERT_TRUE(WriteShortcut("\\opt\\My Tool\\bin\\run", link.c_str(), "Runs $HOME\nthings",
                            "--name \"a b\" 100%", "\\opt\\My Tool\\tool.png", "My Tool"));
  std::ifstream in(Native(link));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=My Tool\n"
            "Comment=Runs $HOME\\nthings\n"
            "Exec=\"/opt/My Tool/bin/run\" \"--name\" \"a b\" \"100%%\"\n"
            "Path=/opt/My Tool/bin\n"
            "Icon=/opt/My Tool/tool.png\n");
  struct stat st;
  ASSERT_EQ(stat(Native(link).c_str(), &st), 0);
  // The .desktop file is created with mode 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ShellPosix, ExecWordsEscaped) {
  TempFolder temp;
  std::string link = temp / "x.desktop";
  ASSERT_TRUE(WriteShortcut("\\opt\\a\"b`$c", link.c_str(), "", nullptr, nullptr, "x"));
  std::ifstream in(Native(link));
  std::stringstream text;
  text << in.rdbuf();
  // Quoted with '"', '`', '$' and '\\' escaped, then every backslash doubled for the file.
  EXPECT_NE(text.str().find("Exec=\"/opt/a\\\\\"b\\\\`\\\\$c\"\n"), std::string::npos)
      << text.str();
}

// Values go into one file per name in a folder under XDG_CONFIG_HOME. The file is created with
// mode 0600, and its name is the value name exactly as given.
TEST(ShellPosix, RememberedValues) {
  TempFolder temp;
  setenv("XDG_CONFIG_HOME", Native(temp.Path()).c_str(), 1);
  EXPECT_TRUE(SaveUserValue("C%%Apps%Tool", "/home/u/tool"));
  char value[64];
  ASSERT_TRUE(LoadUserValue("C%%Apps%Tool", value, sizeof value));
  EXPECT_STREQ(value, "/home/u/tool");
  struct stat st;
  ASSERT_EQ(stat(Native(temp / "kelvox-sfx\\C%%Apps%Tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  char tiny[4];
  // A value that does not fit is refused whole rather than cut short.
  EXPECT_FALSE(LoadUserValue("C%%Apps%Tool", tiny, sizeof tiny));  // does not fit
  // An empty name, ".", ".." and any name with '/' are refused, so a value file can never land
  // outside its folder.
  for (const char* name : {"", ".", "..", "a/b"}) EXPECT_FALSE(SaveUserValue(name, "x")) << name;
  std::ofstream(Native(temp / "kelvox-sfx\\two-lines")) << "a\nb\n";
  // A file of more than one line is not taken as a value.
  EXPECT_FALSE(LoadUserValue("two-lines", value, sizeof value));
  unsetenv("XDG_CONFIG_HOME");
}

#endif

}  // namespace

#ifndef _WIN32
namespace {

// A file that is not a program is a document: xdg-open opens it, or, without one, nothing
// starts.
TEST(ShellPosix, DocumentsOpenWithXdgOpen) {
  TempFolder temp;
  std::string document = Native(temp / "readme.txt");
  std::ofstream(document) << "text";
  std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
  StartedProgram started;

  // A PATH holding only a folder that does not exist leaves no xdg-open to find, so kNoOpener is
  // returned.
  setenv("PATH", Native(temp / "empty").c_str(), 1);
  EXPECT_EQ(StartProgram(nullptr, (temp / "readme.txt").c_str(), "", false, &started), kNoOpener);

  std::string opener = Native(temp / "bin\\xdg-open");
  fs::create_directories(Native(temp / "bin"));
  std::ofstream(opener) << "#!/bin/sh\necho \"$@\" > " + Native(temp / "bin\\opened") + "\n";
  chmod(opener.c_str(), 0755);
  setenv("PATH", Native(temp / "bin").c_str(), 1);
  ASSERT_EQ(StartProgram(nullptr, (temp / "readme.txt").c_str(), "-x", false, &started), kStarted);
  EXPECT_TRUE(started.document);
  EXPECT_EQ(WaitForProgram(started), 0);
  std::ifstream in(Native(temp / "bin\\opened"));
  std::string line;
  std::getline(in, line);
  // The line holds only the document's system path, so the "-x" parameters never reach the opener.
  EXPECT_EQ(line, document);
  setenv("PATH", saved.c_str(), 1);
}

TEST(ShellPosix, ProgramsStartWithoutAShell) {
  TempFolder temp;
  std::string script = Native(temp / "run.sh");
  // The script writes each argument followed by '|' and exits with 3; WaitForProgram must pass
  // that 3 back.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n";
  chmod(script.c_str(), 0755);
  StartedProgram started;
  ASSERT_EQ(StartProgram(nullptr, (temp / "run.sh").c_str(), "\"a b\" $HOME;x `y`", false,
                         &started),
            kStarted);
  EXPECT_FALSE(started.document);
  EXPECT_EQ(WaitForProgram(started), 3);
  std::ifstream in(Native(temp / "args"));
  std::string args;
  std::getline(in, args);
  // "$HOME", ';' and the backticks arrive literally, which shows no shell ever reads the parameter
  // text.
  EXPECT_EQ(args, "a b|$HOME;x|`y`|");
  // A file that does not exist gives kStartFailed.
  EXPECT_EQ(StartProgram(nullptr, (temp / "missing").c_str(), "", false, &started), kStartFailed);
}

// Arguments handed over one by one follow the words of the parameter text, each unchanged:
// blanks, quotes, backslashes and empty arguments included.
TEST(ShellPosix, ExtraArgumentsPassUnchanged) {
  TempFolder temp;
  std::string script = Native(temp / "run.sh");
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\n";
  chmod(script.c_str(), 0755);
  const char* extra[] = {"a b", "c\"d", "e\\f", "g h", "", "/s"};
  StartedProgram started;
  // Six extra arguments follow the two words split from "-q \"x y\"", in order and unchanged, with
  // the empty one kept as "||".
  ASSERT_EQ(StartProgram(nullptr, (temp / "run.sh").c_str(), "-q \"x y\"", false, &started, extra,
                         6),
            kStarted);
  EXPECT_EQ(WaitForProgram(started), 0);
  std::ifstream in(Native(temp / "args"));
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "-q|x y|a b|c\"d|e\\f|g h||/s|");
}

}  // namespace
#endif
