// The actions around the extraction: the program/parameter split, starting programs with the
// command-line tail, Delete, shortcuts, the remembered destination and the temporary folder.
#include "driver/setup_actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/destination_guard.h"
#include "driver/script_executor.h"
#include "driver/script_syntax.h"
#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/heap.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "tests/support/capture_ui.h"
#include "tests/support/test_temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#endif

namespace {

namespace fs = std::filesystem;

// On systems other than Windows every '\\' becomes '/', because the tests spell names the way the
// installer does (with '\\'); on Windows the name passes through unchanged.
std::string Native(const std::string& name) {
  std::string out = name;
#ifndef _WIN32
  for (char& c : out)
    if (c == '\\') c = '/';
#endif
  return out;
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which the
// log checks below then fail on.
std::string ReadAll(const std::string& name) {
  std::ifstream in(Native(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders first, so nested names such as "old\\inner\\x.txt" can be written in
// one call.
void WriteText(const std::string& name, const std::string& text) {
  fs::create_directories(fs::path(Native(name)).parent_path());
  std::ofstream(Native(name), std::ios::binary) << text;
}

// Uses symlink_status so that a link is judged by itself and not by what it leads to; the link
// test relies on this when it checks that the link is gone.
bool Exists(const std::string& name) { return fs::exists(fs::symlink_status(Native(name))); }

// Works inside a fresh folder as the current folder, with fresh settings and run record.
class ActionsTest : public testing::Test {
 protected:
  // Remembers the current folder before switching into the fresh one, and clears the global
  // settings and run record so that flags such as tempMode or savePath from an earlier test cannot
  // change this one.
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    CurrentFolder(saved_, sizeof saved_);
    ASSERT_TRUE(SetCurrentFolder(temp_.Path().c_str()));
    CurrentSettings() = SfxSettings{};
    CurrentRun() = SfxRun{};
  }
  // Restores the saved current folder first, so the temporary folder is no longer current when it
  // is removed.
  void TearDown() override {
    SetCurrentFolder(saved_);
    CurrentSettings() = SfxSettings{};
    CurrentRun() = SfxRun{};
  }

  TempFolder temp_;
  char saved_[1024] = {};
};

// ---- the program/parameter split -----------------------------------------------------------

struct SplitCase {
  const char* command;
  // Passed as slashStartsSwitch.
  bool slashSwitches;
  const char* program;
  const char* parameters;
};

class ProgramSplitTest : public testing::TestWithParam<SplitCase> {};

// The command is copied into a writable kScriptTextSize buffer because the split changes it in
// place; parameters points into that buffer, so it is checked while the buffer lives.
TEST_P(ProgramSplitTest, Split) {
  const SplitCase& c = GetParam();
  char command[kScriptTextSize];
  std::snprintf(command, sizeof command, "%s", c.command);
  char program[kScriptTextSize];
  const char* parameters;
  SplitProgramCommand(command, program, &parameters, c.slashSwitches);
  EXPECT_STREQ(program, c.program) << c.command;
  EXPECT_STREQ(parameters, c.parameters) << c.command;
}

// Worked cases: a quoted program keeps the blank after its closing quote (" -q /s"), an unquoted
// one drops it ("-q"); "setup.exe/q" splits at the slash only when slashes start switches; an
// unterminated quote makes the rest the program; a quote inside a word ("a\"b c\"d e") keeps that
// quote and ends the program at its partner; a leading blank gives an empty program.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramSplitTest,
    testing::Values(
        SplitCase{"setup.exe", true, "setup.exe", ""},
        SplitCase{"setup.exe -q", true, "setup.exe", "-q"},
        SplitCase{"\"C:\\My Apps\\setup.exe\" -q /s", true, "C:\\My Apps\\setup.exe",
                  " -q /s"},
        SplitCase{"setup.exe/q", true, "setup.exe", "/q"},
        SplitCase{"setup.exe/q", false, "setup.exe/q", ""},
        SplitCase{"bin/setup.sh -x", false, "bin/setup.sh", "-x"},
        SplitCase{"\"unterminated program -q", true, "unterminated program -q", ""},
        SplitCase{"a\"b c\"d e", true, "a\"b c", "d e"},
        SplitCase{"\"\"", true, "", ""},
        SplitCase{"", true, "", ""},
        SplitCase{" lead", true, "", "lead"}));

// ---- programs started with the command-line tail --------------------------------------------

// The probe program beside the test program, copied into a folder whose name has a blank.
std::string CopyProbe(const TempFolder& temp) {
  char module[1024];
  // Without the test program's own path the probe cannot be found, and the empty result fails the
  // caller's assertion.
  if (!GetModulePath(module, sizeof module)) return "";
  fs::path probe = fs::path(module).parent_path() / "kelvox-probe";
#ifdef _WIN32
  probe += ".exe";
#endif
  // The copy's folder name has a blank, so RunProgram has to handle quoting; the name keeps '\\'
  // and is converted only where the file system is touched.
  std::string copy = temp / "My Programs\\probe.exe";
  std::error_code ec;
  fs::create_directories(Native(temp / "My Programs"), ec);
  fs::copy_file(probe, Native(copy), ec);
  // Any failure in making the folder or copying the file gives "", which each caller asserts
  // against.
  return ec ? "" : copy;
}

// With tail " /d /s", Windows sees the arguments as one line of text, and other systems see each
// word as its own argument, which the probe logs separated by '|'.
TEST_F(ActionsTest, SetupGetsTheTailAndPresetupIsWaitedFor) {
  std::string probe = CopyProbe(temp_);
  ASSERT_FALSE(probe.empty());
  std::strcpy(CurrentRun().commandTail, " /d /s");
  CurrentSettings().tempMode = true;  // Setup is waited for then, on every platform
  CaptureInterface ui;

  char command[kScriptTextSize];
  std::snprintf(command, sizeof command, "\"%s\" -q", probe.c_str());
  RunProgram(command, false);
  std::string log = ReadAll(temp_ / "probe.log");
#ifdef _WIN32
  EXPECT_NE(log.find("-q /d /s\n"), std::string::npos) << log;
#else
  EXPECT_EQ(log, "-q|/d|/s|\n");
#endif
  // The last line shown to the user reports how Setup ended, here with exit code 0.
  ASSERT_FALSE(ui.lines.empty());
  EXPECT_NE(ui.lines.back().find("ended with exit code 0"), std::string::npos);

  // A Presetup program has ended when RunProgram returns: its log line is there.
  CurrentSettings().tempMode = false;
  // The tail is cleared, so the Presetup line in the log holds only the script's own argument.
  CurrentRun().commandTail[0] = 0;
  // This is a relative name, resolved against the current folder (the temporary folder), where the
  // probe copy lives.
  std::snprintf(command, sizeof command, "\"My Programs\\probe.exe\" first");
  RunProgram(command, true);
  log = ReadAll(temp_ / "probe.log");
#ifdef _WIN32
  EXPECT_NE(log.find("first\n"), std::string::npos) << log;
#else
  // "\nfirst|" can only match after the earlier line, so the probe adds to the log rather than
  // replacing it.
  EXPECT_NE(log.find("\nfirst|\n"), std::string::npos) << log;
#endif
}

#ifndef _WIN32
// Where the installer got its arguments one by one, they follow the words of the script's own
// command as they came; the line on how the program ended names it in the system's form.
TEST_F(ActionsTest, TailArgumentsReachTheProgramUnchanged) {
  std::string probe = CopyProbe(temp_);
  ASSERT_FALSE(probe.empty());
  // The tail words hold a blank, a quote and a backslash; each must arrive as one argument,
  // unchanged.
  const char* tail[] = {"a b", "c\"d", "e\\f", "g h"};
  CurrentRun().tailWords = tail;
  CurrentRun().tailCount = 4;
  CaptureInterface ui;
  char command[kScriptTextSize];
  std::snprintf(command, sizeof command, "\"%s\" -q \"x y\"", probe.c_str());
  RunProgram(command, false);
  // The quoted "x y" from the script stays one argument, and the tail words follow it in order.
  EXPECT_EQ(ReadAll(temp_ / "probe.log"), "-q|x y|a b|c\"d|e\\f|g h|\n");
  ASSERT_FALSE(ui.lines.empty());
  // The program name in the report is shown with '/' in place of '\\'.
  EXPECT_EQ(ui.lines.back(), Native(probe) + " ended with exit code 0");
}
#endif

TEST_F(ActionsTest, MissingPresetupIsSkipped) {
  CaptureInterface ui;
  // No file named "prepare" exists in the current folder, so the Presetup program is skipped:
  // nothing is started, nothing is shown and no log appears.
  char command[kScriptTextSize] = "prepare --now";
  RunProgram(command, true);
  EXPECT_TRUE(ui.lines.empty());
  EXPECT_FALSE(Exists(temp_ / "probe.log"));
}

// ---- Delete ----------------------------------------------------------------------------------

TEST(DeleteRoot, DriveAndShareRoots) {
  struct Case {
    const char* folder;
    bool root;
  };
  // "C:" without a backslash and a lone "\\" count as roots; a share root is one with or without a
  // trailing backslash; anything deeper is not.
  const Case cases[] = {{"C:\\", true},          {"C:", true},
                        {"C:\\Apps", false},     {"\\\\server\\share", true},
                        {"\\\\server\\share\\", true}, {"\\\\server\\share\\x", false},
                        {"\\", true},            {"\\home", false}};
  for (const Case& c : cases) EXPECT_EQ(IsRootFolder(c.folder), c.root) << c.folder;
}

// Runs four Delete values in turn and checks after each one: a wildcard, a folder with nested
// content, a read-only file, and a pattern that matches nothing (which must simply delete
// nothing).
TEST_F(ActionsTest, DeleteMatchesInTheDestination) {
  WriteText(temp_ / "a.txt", "a");
  WriteText(temp_ / "b.txt", "b");
  WriteText(temp_ / "keep.dat", "k");
  WriteText(temp_ / "old\\inner\\x.txt", "x");
  WriteText(temp_ / "ro.dat", "r");
  // ro.dat is made read-only, yet the third step still has to remove it.
  SetAttributesByName((temp_ / "ro.dat").c_str(), nullptr, kAttributeReadOnly);

  struct Step {
    const char* value;
    std::vector<const char*> gone;
  };
  const Step steps[] = {{"*.txt", {"a.txt", "b.txt"}},
                        {"old", {"old"}},
                        {"ro.dat", {"ro.dat"}},
                        {"missing*", {}}};
  // The guard holds the temporary folder, which is the current folder, so deletes inside it are
  // admitted.
  DestinationGuard guard;
  guard.Hold(temp_.Path().c_str());
  for (const Step& step : steps) {
    DeleteMatches(guard, step.value);
    for (const char* name : step.gone) EXPECT_FALSE(Exists(temp_ / name)) << step.value;
  }
  // keep.dat matches none of the four values and must outlive all of them.
  EXPECT_TRUE(Exists(temp_ / "keep.dat"));
}

// Delete reaches nothing outside the destination: not through "..", a root, a drive or a
// device, and not through a link that was there before the run.
TEST_F(ActionsTest, DeleteStaysInTheDestination) {
  WriteText(temp_ / "victim.txt", "v");
  WriteText(temp_ / "somefolder\\f.txt", "f");
  WriteText(temp_ / "outside\\x.txt", "x");
  WriteText(temp_ / "dest\\sub\\own.txt", "o");
  // dest becomes current, so relative Delete values resolve there, while victim.txt, somefolder
  // and outside sit one level above it.
  ASSERT_TRUE(SetCurrentFolder((temp_ / "dest").c_str()));
  DestinationGuard guard;
  guard.Hold((temp_ / "dest").c_str());
  // Without a guard nothing is deleted at all.
  RunScript(kStartWindow, "Delete=sub\\own.txt", kDeletePass);
  // The RunScript call above passed no guard, so even a target inside dest must still exist.
  EXPECT_TRUE(Exists(temp_ / "dest\\sub\\own.txt"));
  std::string absolute = Native(temp_ / "victim.txt");
  // Each value tries to escape dest in a different way: the parent folder, a climb through sub, a
  // wildcard in the parent, the parent itself, the root, and an absolute name; none of them may
  // remove anything.
  for (const char* value : {"..\\victim.txt", "..\\somefolder", "sub\\..\\..\\victim.txt",
                            "..\\*", "..", "\\", absolute.c_str()})
    DeleteMatches(guard, value);
  EXPECT_TRUE(Exists(temp_ / "victim.txt"));
  EXPECT_TRUE(Exists(temp_ / "somefolder\\f.txt"));
#ifndef _WIN32
  // The link inside dest points to the sibling folder outside, so a match followed through it
  // would delete files outside the destination.
  fs::create_directory_symlink("../outside", Native(temp_ / "dest\\link"));
  for (const char* value : {"link\\*.txt", "link\\x.txt", "link/*"}) DeleteMatches(guard, value);
  EXPECT_TRUE(Exists(temp_ / "outside\\x.txt"));
  // The link itself may go; what it leads to stays.
  DeleteMatches(guard, "li*");
  // The "li*" call above matches the link itself, which is removed, while outside\\x.txt behind it
  // stays.
  EXPECT_FALSE(Exists(temp_ / "dest\\link"));
  EXPECT_TRUE(Exists(temp_ / "outside\\x.txt"));
#endif
  // The same command that did nothing without a guard now deletes, so the missing guard was the
  // only thing that stopped it before.
  RunScript(kStartWindow, "Delete=sub\\own.txt", kDeletePass, &guard);
  EXPECT_FALSE(Exists(temp_ / "dest\\sub\\own.txt"));
}

#ifdef _WIN32
// A program in use (its image mapped) cannot be deleted, but it can be renamed: Delete moves
// it out of the way under the first free "%s.%d.tmp" name.
TEST_F(ActionsTest, DeleteRenamesAFileInUse) {
  // LoadLibrary maps busy.exe, so it cannot be deleted; busy.exe.0.tmp already exists, so the
  // rename must pass over it to busy.exe.1.tmp and leave its "taken" content alone.
  std::string probe = CopyProbe(temp_);
  ASSERT_FALSE(probe.empty());
  ASSERT_TRUE(CopyFileA(probe.c_str(), (temp_ / "busy.exe").c_str(), FALSE));
  WriteText(temp_ / "busy.exe.0.tmp", "taken");
  HMODULE image = LoadLibraryA((temp_ / "busy.exe").c_str());
  ASSERT_NE(image, nullptr);
  DestinationGuard guard;
  guard.Hold(temp_.Path().c_str());
  DeleteMatches(guard, "busy.exe");
  EXPECT_FALSE(Exists(temp_ / "busy.exe"));
  EXPECT_EQ(ReadAll(temp_ / "busy.exe.0.tmp"), "taken");
  EXPECT_TRUE(Exists(temp_ / "busy.exe.1.tmp"));
  FreeLibrary(image);
}
#endif

// ---- shortcuts -------------------------------------------------------------------------------

TEST_F(ActionsTest, ShortcutTargetAndArguments) {
  // Only bin\\tool and My App\\run.exe exist, so the split can cut only after one of these names.
  WriteText(temp_ / "bin\\tool", "t");
  WriteText(temp_ / "My App\\run.exe", "r");
  struct Case {
    const char* field;
    const char* target;
    const char* arguments;
  };
  // The blank in "My App" does not cut because "My" names nothing; runs of blanks before the
  // arguments are dropped; a quoted target keeps the blank after its quote (" -v"); when no prefix
  // exists the whole field is the target.
  const Case cases[] = {
      {"bin\\tool", "bin\\tool", ""},
      {"bin\\tool --fast now", "bin\\tool", "--fast now"},
      {"bin\\tool   -x", "bin\\tool", "-x"},
      {"bin\\tool/q", "bin\\tool", "/q"},
      {"My App\\run.exe /s", "My App\\run.exe", "/s"},
      {"\"My App\\run.exe\" -v", "My App\\run.exe", " -v"},
      {"\"My App\\run.exe", "My App\\run.exe", ""},
      {"nothing here", "nothing here", ""},
  };
  for (const Case& c : cases) {
    char target[kScriptTextSize], arguments[kScriptTextSize];
    SplitShortcutTarget(c.field, target, arguments);
    EXPECT_STREQ(target, c.target) << c.field;
    EXPECT_STREQ(arguments, c.arguments) << c.field;
  }
}

#ifdef _WIN32
// What a .lnk file holds, read back through the shell-link object: "target|arguments|
// description|working folder".
std::string ReadShortcut(const std::string& link) {
  // Stays "<unreadable>" if creating the shell-link object, getting IPersistFile or loading the
  // file fails.
  std::string result = "<unreadable>";
  OleInitialize(nullptr);
  IShellLinkA* shellLink = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&shellLink)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t wide[MAX_PATH];
      // IPersistFile::Load takes a wide name, so the ANSI link name is converted first.
      MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
      if (SUCCEEDED(file->Load(wide, STGM_READ))) {
        char target[MAX_PATH] = {}, arguments[1024] = {}, description[1024] = {},
             folder[MAX_PATH] = {};
        shellLink->GetPath(target, MAX_PATH, nullptr, 0);
        shellLink->GetArguments(arguments, sizeof arguments);
        shellLink->GetDescription(description, sizeof description);
        shellLink->GetWorkingDirectory(folder, MAX_PATH);
        result = std::string(target) + "|" + arguments + "|" + description + "|" + folder;
      }
      file->Release();
    }
    shellLink->Release();
  }
  OleUninitialize();
  return result;
}
#endif

// A Shortcut command: the file in the special folder's subfolder, with the target made full
// and its arguments.
TEST_F(ActionsTest, ShortcutInTheSpecialFolder) {
#ifndef _WIN32
  // Points XDG_DATA_HOME into the temporary folder before the programs folder is looked up; it is
  // unset again at the end.
  ASSERT_TRUE(SetEnvironmentValue("XDG_DATA_HOME", Native(temp_ / "data").c_str()));
#endif
  WriteText(temp_ / "bin\\tool.exe", "t");
  // The tick count makes the subfolder name unique, so an earlier run's folder in the real
  // programs folder is not reused; it is removed at the end.
  std::string sub = "Kelvox Test " + std::to_string(TickCount());
  // The fields come from the program heap and go back to it right after MakeShortcut.
  ScriptFields* fields = static_cast<ScriptFields*>(HeapAllocate(sizeof(ScriptFields)));
  char value[kScriptTextSize];
  // Comma-separated fields in order: P, the target with its argument, the subfolder, the
  // description and the shortcut name.
  std::snprintf(value, sizeof value, "P, bin\\tool.exe --fast, %s, Does things, Tool", sub.c_str());
  SplitFields(value, fields);
  MakeShortcut(*fields);
  HeapRelease(fields);

  char programs[1024];
  ASSERT_TRUE(SpecialFolderPath(kFolderPrograms, programs, sizeof programs));
  std::string folder = std::string(programs) + "\\" + sub;
  char fullTarget[1024];
  // The expected target is bin\\tool.exe made full against the current folder, the temporary
  // folder.
  MakeFullName((temp_ / "bin\\tool.exe").c_str(), fullTarget);
#ifdef _WIN32
  std::string link = folder + "\\Tool.lnk";
  std::string binFolder = fullTarget;
  // The expected working folder is the target's own folder: "\\tool.exe" is cut off the full name.
  binFolder.resize(binFolder.size() - std::strlen("\\tool.exe"));
  EXPECT_EQ(ReadShortcut(link), std::string(fullTarget) + "|--fast|Does things|" + binFolder);
#else
  std::string link = folder + "\\Tool.desktop";
  std::string text = ReadAll(link);
  // In the .desktop file the target and each argument are quoted separately on the Exec line.
  EXPECT_NE(text.find("Exec=\"" + Native(fullTarget) + "\" \"--fast\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Name=Tool\nComment=Does things\n"), std::string::npos) << text;
  unsetenv("XDG_DATA_HOME");
#endif
  fs::remove_all(Native(folder));
}

// ---- the remembered destination --------------------------------------------------------------

TEST(DestinationValue, Naming) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Each ':', '\\' and '/' becomes '%', so "C:\\" turns into two '%' in a row and the two leading
  // backslashes of a share turn into "%%".
  const Case cases[] = {{"C:\\Apps\\Tool", "C%%Apps%Tool"},
                        {"\\\\server\\share", "%%server%share"},
                        {"a/b:c", "a%b%c"},
                        {"plain", "plain"}};
  for (const Case& c : cases) {
    char name[1024];
    DestinationValueName(c.path, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

TEST_F(ActionsTest, DestinationRememberedAndRecalled) {
#ifndef _WIN32
  // Points XDG_CONFIG_HOME into the temporary folder while values are stored, and unsets it at the
  // end.
  ASSERT_TRUE(SetEnvironmentValue("XDG_CONFIG_HOME", Native(temp_ / "config").c_str()));
#endif
  SfxSettings& settings = CurrentSettings();
  // The tick count gives the script path a unique value name, so no value left from another run is
  // read or deleted.
  std::string scriptPath = "C:\\Kelvox Test\\" + std::to_string(TickCount());
  std::snprintf(settings.scriptPath, sizeof settings.scriptPath, "%s", scriptPath.c_str());

  // Kept as this system writes paths (the program's own names use '\\').
#ifdef _WIN32
  const char* destination = "D:\\Elsewhere";
  const char* kept = "D:\\Elsewhere";
#else
  // Given with '\\', the destination is expected back with '/'.
  const char* destination = "\\opt\\Elsewhere";
  const char* kept = "/opt/Elsewhere";
#endif
  // Without SavePath nothing is kept.
  SaveDestination(destination);
  // The SaveDestination above ran while savePath was still false, so after savePath is set, recall
  // finds nothing and leaves path as it was.
  char path[1024];
  std::snprintf(path, sizeof path, "%s", scriptPath.c_str());
  settings.savePath = true;
  RecallDestination(path);
  EXPECT_EQ(path, scriptPath);

  // Now that savePath is set, the destination is stored, and recall replaces path with it.
  SaveDestination(destination);
  RecallDestination(path);
  EXPECT_STREQ(path, kept);
  char name[1024], value[1024];
  DestinationValueName(scriptPath.c_str(), name, sizeof name);
  ASSERT_TRUE(LoadUserValue(name, value, sizeof value));  // kept under the value name
  EXPECT_STREQ(value, kept);
#ifdef _WIN32
  HKEY key;
  // On Windows the value is stored under this key in HKEY_CURRENT_USER as REG_SZ.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kelvox SFX", 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  DWORD type = 0, bytes = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(bytes, sizeof "D:\\Elsewhere");  // the NUL included
#endif
  // Removes the value, so later runs start with nothing remembered under this name.
  EXPECT_TRUE(DeleteUserValue(name));
#ifndef _WIN32
  unsetenv("XDG_CONFIG_HOME");
#endif
}

// ---- the temporary folder --------------------------------------------------------------------

TEST_F(ActionsTest, TemporaryFolderRemovedWithEverythingInIt) {
  // An empty question value; the capture records the destination the call offers.
  CaptureInterface ui;
  PrepareTempFolder("");
  std::string folder = CurrentSettings().tempFolder;
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(std::string(PointToName(folder.c_str())).substr(0, 6), "VopSFX");
  EXPECT_EQ(ui.destination, folder);
#ifndef _WIN32
  // Outside Windows the temporary folder is open to its owner only.
  EXPECT_EQ(fs::status(Native(folder)).permissions(), fs::perms::owner_all);
#endif
  WriteText(folder + "\\sub\\deep\\file.txt", "x");
  // The read-only file deep inside, and the current folder being inside the temporary folder, must
  // not stop removal.
  SetAttributesByName((folder + "\\sub\\deep\\file.txt").c_str(), nullptr, kAttributeReadOnly);
  ASSERT_TRUE(SetCurrentFolder((folder + "\\sub").c_str()));
  RemoveTempFolder();
  EXPECT_FALSE(Exists(folder));
  char current[1024];
  ASSERT_TRUE(CurrentFolder(current, sizeof current));
  // Removal first leaves the folder, so the current folder ends up at the temporary folder's
  // parent.
  EXPECT_TRUE(fs::equivalent(Native(current), fs::path(Native(folder)).parent_path()));
  EXPECT_STREQ(CurrentSettings().tempFolder, "");
}

// Neither case is removed: one was declined even though its name begins with "VopSFX", the other
// has a different name.
TEST_F(ActionsTest, TemporaryFolderKeptWhenNotOurs) {
  struct Case {
    const char* label;
    const char* name;
    bool declined;
  };
  const Case cases[] = {{"declined", "VopSFX1", true}, {"other_name", "Tools", false}};
  for (const Case& c : cases) {
    std::string folder = temp_ / c.name;
    fs::create_directories(Native(folder));
    SfxSettings& settings = CurrentSettings();
    std::snprintf(settings.tempFolder, sizeof settings.tempFolder, "%s", folder.c_str());
    settings.tempDeclined = c.declined;
    RemoveTempFolder();
    EXPECT_TRUE(Exists(folder)) << c.label;
  }
}

}  // namespace
