// The script executor: the settings, texts and window changes a script makes in the opening
// passes, and what a hostile script cannot do.
#include "driver/script_executor.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/script_syntax.h"
#include "driver/setup_actions.h"
#include "driver/sfx_settings.h"
#include "platform/environment.h"
#include "platform/shell.h"
#include "tests/support/capture_ui.h"

namespace {

// Settings are one shared object, so each test calls this on entry and exit; the two texts are
// freed before the defaults replace the fields that point to them.
void ResetSettings() {
  FreeDisplayText();
  FreeLicenceText();
  CurrentSettings() = SfxSettings{};
}

// The opening passes as a run calls them (the temporary folder's pass apart).
void RunOpeningPasses(const std::string& script) {
  // Early, display and licence passes in run order, the licence pass against the licence window;
  // the temporary folder's pass is left out, so no TempMode question is asked and no folder made.
  RunScript(kStartWindow, script.c_str(), kEarlyPass);
  RunScript(kStartWindow, script.c_str(), kDisplayPass);
  RunScript(kLicenceWindow, script.c_str(), kLicencePass);
}

// "<PF>" stands for the Program Files folder.
std::string WithProgramFiles(const std::string& text) {
  // When the Program Files folder cannot be read, "<PF>" becomes empty; only the first "<PF>" is
  // replaced, so with folder F, "<PF>\\Tool" becomes F followed by "\\Tool".
  char folder[1024];
  if (!ProgramFilesFolder(folder, sizeof folder)) folder[0] = 0;
  std::string out = text;
  size_t at = out.find("<PF>");
  if (at != std::string::npos) out.replace(at, 4, folder);
  return out;
}

// One table row: a script and what the opening passes must leave, that is four settings, the
// display text, the window caption and the resolved script path.
struct ScriptCase {
  const char* label;
  const char* script;
  int silentMode;
  bool replaceAll, skipAll, tempMode;
  const char* displayText;  // null: none
  const char* caption;
  const char* scriptPath;   // "<PF>" for the Program Files folder
  const char* posixScriptPath = nullptr;  // where drive letters mean something else
};

class ScriptSettingsTest : public testing::TestWithParam<ScriptCase> {
 protected:
  void TearDown() override { ResetSettings(); }
};

TEST_P(ScriptSettingsTest, OpeningPasses) {
  const ScriptCase& c = GetParam();
  ResetSettings();
  CaptureInterface ui;
  RunOpeningPasses(c.script);
  const SfxSettings& s = CurrentSettings();
  EXPECT_EQ(s.silentMode, c.silentMode);
  EXPECT_EQ(s.replaceAll, c.replaceAll);
  EXPECT_EQ(s.skipAll, c.skipAll);
  EXPECT_EQ(s.tempMode, c.tempMode);
  std::string text = s.displayText != nullptr ? s.displayText : "<none>";
  EXPECT_EQ(text, c.displayText != nullptr ? c.displayText : "<none>");
  EXPECT_EQ(ui.caption, c.caption);
  // posixScriptPath, when a row gives one, replaces scriptPath only where the platform has no
  // drive letters.
  const char* path = c.posixScriptPath != nullptr && !HasDriveLetters() ? c.posixScriptPath
                                                                          : c.scriptPath;
  EXPECT_EQ(s.scriptPath, WithProgramFiles(path));
  // An empty expected path means no Path took effect, and then the destination shown in the window
  // is not checked.
  if (path[0] != 0) {
    EXPECT_EQ(ui.destination, WithProgramFiles(path));
  }
}

// The label names each instance. Traced rows: "Path =x" has the name "Path " (names are not
// trimmed), so nothing runs; "Path= C:\\Apps\\Tool" starts its value with a blank, so it is
// neither relative nor absolute and goes under Program Files as it stands; in "Title=A\rXTitle=B"
// the X after the CR is skipped, so the second line reads "Title=B".
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptSettingsTest,
    testing::Values(
        ScriptCase{"empty", "", 0, false, false, false, nullptr, "", ""},
        ScriptCase{"unknown_lines_only", ";comment\r\nHello\r\n=x\r\n", 0, false, false, false,
                   nullptr, "", ""},
        ScriptCase{"path_any_case", "Path=C:\\Apps\\Tool", 0, false, false, false, nullptr, "",
                   "C:\\Apps\\Tool", "<PF>\\Apps\\Tool"},
        ScriptCase{"path_lower", "path=\\Apps\\Tool", 0, false, false, false, nullptr, "",
                   "\\Apps\\Tool"},
        ScriptCase{"path_upper", "PATH=\\Apps\\Tool", 0, false, false, false, nullptr, "",
                   "\\Apps\\Tool"},
        ScriptCase{"blank_before_equals", "Path =\\Apps\\Tool", 0, false, false, false, nullptr,
                   "", ""},
        ScriptCase{"blank_after_equals", "Path= C:\\Apps\\Tool", 0, false, false, false,
                   nullptr, "", "<PF>\\ C:\\Apps\\Tool"},
        ScriptCase{"relative", "Path=.\\sub", 0, false, false, false, nullptr, "", "sub"},
        ScriptCase{"under_program_files", "Path=Tool", 0, false, false, false, nullptr, "",
                   "<PF>\\Tool"},
        ScriptCase{"program_files_itself", "Path=", 0, false, false, false, nullptr, "",
                   "<PF>\\"},
        ScriptCase{"quotes_dropped", "Path=\"\\Apps\\My Tool\"", 0, false, false, false,
                   nullptr, "", "\\Apps\\My Tool"},
        ScriptCase{"last_path_wins", "Path=\\One\nPath=\\Two", 0, false, false, false, nullptr,
                   "", "\\Two"},
        ScriptCase{"silent_1_then_2", "Silent=1\nSilent=2", 1, false, false, false, nullptr, "",
                   ""},
        ScriptCase{"silent_2_then_0", "Silent=2\nSilent=0", 0, false, false, false, nullptr, "",
                   ""},
        ScriptCase{"silent_no_digit", "Silent=x", 2, false, false, false, nullptr, "", ""},
        ScriptCase{"silent_empty", "Silent", 2, false, false, false, nullptr, "", ""},
        ScriptCase{"tempmode_alone", "TempMode", 2, false, false, true, nullptr, "", ""},
        ScriptCase{"tempmode_silent_0", "TempMode\nSilent=0", 0, false, false, true, nullptr, "",
                   ""},
        ScriptCase{"silent_0_tempmode", "Silent=0\nTempMode", 0, false, false, true, nullptr, "",
                   ""},
        ScriptCase{"overwrite_no_equals", "Overwrite", 0, true, false, false, nullptr, "", ""},
        ScriptCase{"overwrite_empty", "Overwrite=", 0, true, false, false, nullptr, "", ""},
        ScriptCase{"overwrite_2", "Overwrite=2", 0, false, true, false, nullptr, "", ""},
        ScriptCase{"overwrite_x", "Overwrite=x", 0, false, false, false, nullptr, "", ""},
        ScriptCase{"overwrite_1_then_0", "Overwrite=1\nOverwrite=0", 0, false, false, false,
                   nullptr, "", ""},
        ScriptCase{"overwrite_2_then_x", "Overwrite=2\nOverwrite=x", 0, false, true, false,
                   nullptr, "", ""},
        ScriptCase{"texts_joined", "Text=Hello\nText=World", 0, false, false, false,
                   "Hello<br>World", "", ""},
        ScriptCase{"empty_text_counts", "Text=\nText=x", 0, false, false, false, "<br>x", "", ""},
        ScriptCase{"text_block", "Text\n{\nOne  \n\nTwo\n}\nText=Three", 0, false, false, false,
                   "One\r\n\r\nTwo\r\n<br>Three", "", ""},
        // Block lines are read again as lines: here a Title inside a Text block.
        ScriptCase{"block_lines_act", "Text\n{\nTitle=Inner\n}", 0, false, false, false,
                   "Title=Inner\r\n", "Inner", ""},
        ScriptCase{"title_last_wins", "Title=A\nTitle=", 0, false, false, false, nullptr, "",
                   ""},
        ScriptCase{"cr_swallows_a_byte", "Title=A\rXTitle=B", 0, false, false, false, nullptr,
                   "B", ""},
        ScriptCase{"extsign_ignored", "ExtSign=whatever", 0, false, false, false, nullptr, "",
                   ""}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.label; });

// A %NAME% in a command's value is replaced by that variable's value, an unset one is kept as
// written, and text block lines are taken without expansion.
TEST(ScriptExecutor, EnvironmentReferencesInValues) {
  ResetSettings();
  CaptureInterface ui;
  ASSERT_TRUE(SetEnvironmentValue("KELVOX_SCRIPT_NAME", "Demo"));
  RunOpeningPasses("Title=%KELVOX_SCRIPT_NAME% setup %KELVOX_UNSET_NAME%\nText\n{\n%KELVOX_SCRIPT_NAME%\n}");
  EXPECT_EQ(ui.caption, "Demo setup %KELVOX_UNSET_NAME%");
  EXPECT_STREQ(CurrentSettings().displayText, "%KELVOX_SCRIPT_NAME%\r\n");  // blocks stay as written
  ResetSettings();
}

// Only the last block's text is kept; the last License line has no value, so the caption stays
// "Terms" from the one before, and Title after the blocks is still read as a command.
TEST(ScriptExecutor, LicenceBlockAndCaption) {
  ResetSettings();
  CaptureInterface ui;
  RunOpeningPasses(
      "License=First\n{\nold\n}\nLicense=Terms\n{\nYou agree.\nSetup=other.exe\n}\nLicense\n{\n"
      "Final terms\n}\nTitle=Main");
  EXPECT_EQ(ui.licenceCaption, "Terms");  // an empty value leaves the caption
  EXPECT_STREQ(CurrentSettings().licenceText, "Final terms\r\n");
  EXPECT_EQ(ui.caption, "Main");
  ResetSettings();
}

// Whatever the comment holds, the passes end, stay in their buffers and bound their memory.
TEST(ScriptExecutor, HostileScripts) {
  std::string huge(5 << 20, 'x');
  std::string manyTexts;
  for (int i = 0; i < 200000; ++i) manyTexts += "Text\r\n";
  std::string manyValues;
  // 20000 values of 300 bytes joined by "<br>" come to about 6.1 MB, past the 4 MiB that
  // displayLength may reach.
  for (int i = 0; i < 20000; ++i) manyValues += "Text=" + std::string(300, 'v') + "\r\n";
  std::string growing(4000, 'g');
  // Two references to this 4000-byte value expand to 8000 bytes, more than a 4096-byte line can
  // hold.
  ASSERT_TRUE(SetEnvironmentValue("KELVOX_SCRIPT_BIG", growing.c_str()));
  std::string manyQuotes = "Shortcut=" + std::string(5000, '"') + "\nPath=" + std::string(3000, '"');
  std::string unbalanced = "Title=\"a,\"\"b\nTempMode=\"q,\"\"\nPath=\"";

  struct Case {
    const char* label;
    std::string script;
  };
  // In only_line_ends each CR takes the next CR with it, so the 1 MiB of CR bytes reads as 524288
  // empty lines.
  const Case cases[] = {
      {"one_long_line", "Title=" + huge},
      {"ten_megabyte_block", "Text\n{\n" + huge + "\n" + huge + "\n}"},
      {"thousands_of_blocks", manyTexts},
      {"thousands_of_values", manyValues},
      {"expansion_past_the_limit", "Title=%KELVOX_SCRIPT_BIG%%KELVOX_SCRIPT_BIG%"},
      {"many_quotes", manyQuotes},
      {"unbalanced_quotes", unbalanced},
      {"only_line_ends", std::string(1 << 20, '\r')},
      {"control_bytes", std::string("Title=\x01\x1b[31m\x7f\nPath=\x1b\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetSettings();
    CaptureInterface ui;
    RunOpeningPasses(c.script);
    const SfxSettings& s = CurrentSettings();
    // Whatever the script, the caption and script path end inside their buffers, and the display
    // text's length agrees with displayLength and stays within 4 MiB.
    EXPECT_LT(ui.caption.size(), kScriptTextSize);
    EXPECT_LT(std::string(s.scriptPath).size(), sizeof s.scriptPath);
    if (s.displayText != nullptr) {
      EXPECT_EQ(std::string(s.displayText).size(), s.displayLength);
      EXPECT_LE(s.displayLength, 4u << 20);
    }
  }
  ResetSettings();
}

// Each Text line opens a block reading all later lines, the later Text lines included. Each block
// reaches its 65535-byte limit, since the z lines alone give 40 × 4002 = 160080 bytes; 100 blocks
// with "<br>" between them would come to 6553896 bytes, so the total stops at 4194304.
TEST(ScriptExecutor, TextBlocksGrowNoFurtherThanTheirLimits) {
  ResetSettings();
  CaptureInterface ui;
  std::string script;
  for (int i = 0; i < 100; ++i) script += "Text\n";
  for (int i = 0; i < 40; ++i) script += std::string(4000, 'z') + "\n";
  RunOpeningPasses(script);
  // Each block is cut at its limit, and the hundred of them at 4 MiB.
  EXPECT_EQ(CurrentSettings().displayLength, 4u << 20);
  ResetSettings();
}

// The question of TempMode: text and title from "text@title" or from the first two fields;
// No cancels the run and nothing is made.
TEST(ScriptExecutor, TempModeQuestion) {
  // answer is queued as the one Yes/No reply, and a question is recorded as "title|text". Without
  // a comma, '@' splits text from title; with one, fields one and two are text and title; a
  // backslash-n and a doubled backslash become a line break and one backslash; a bare TempMode
  // asks nothing.
  struct Case {
    const char* value;
    char answer;
    const char* question;  // "title|text"; null: no question
  };
  const Case cases[] = {
      {"TempMode=Install now?@Demo", 'Y', "Demo|Install now?"},
      {"TempMode=\"Install, now?\",Demo", 'Y', "Demo|Install, now?"},
      {"TempMode=Line\\none\\\\two", 'Y', "|Line\none\\two"},
      {"TempMode=Go?@Demo", 'N', "Demo|Go?"},
      {"TempMode", 'N', nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ResetSettings();
    CaptureInterface ui;
    ui.yesNoAnswers = std::string(1, c.answer);
    RunScript(kStartWindow, c.value, kEarlyPass);
    RunScript(kStartWindow, c.value, kTempFolderPass);
    const SfxSettings& s = CurrentSettings();
    std::vector<std::string> expected;
    if (c.question != nullptr) expected.push_back(c.question);
    EXPECT_EQ(ui.questions, expected);
    // A No sets tempDeclined and cancels, and no folder is made; with no question or a Yes the
    // folder exists and becomes the shown destination.
    bool made = c.question == nullptr || c.answer == 'Y';
    EXPECT_EQ(s.tempDeclined, !made);
    EXPECT_EQ(s.tempFolder[0] != 0, made);
    if (made) {
      EXPECT_EQ(ui.destination, s.tempFolder);
    }
    // Deletes the folder and clears its name before ResetSettings would drop that name and leave
    // the folder on disk; it does nothing after a No.
    RemoveTempFolder();
  }
  ResetSettings();
}

// With silence from the command line the question is skipped, the folder is still made, and
// TempMode, which alone gives silentMode 2 in the table, leaves the command line's 1 in place.
TEST(ScriptExecutor, SilentSwitchSkipsTheTempModeQuestion) {
  ResetSettings();
  CurrentSettings().silentMode = 1;
  CurrentSettings().silentFromCommandLine = true;
  CaptureInterface ui;
  RunScript(kStartWindow, "TempMode=Really?", kEarlyPass);
  RunScript(kStartWindow, "TempMode=Really?", kTempFolderPass);
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_NE(CurrentSettings().tempFolder[0], 0);
  EXPECT_EQ(CurrentSettings().silentMode, 1);
  RemoveTempFolder();
  ResetSettings();
}

}  // namespace
