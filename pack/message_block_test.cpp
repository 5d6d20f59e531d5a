// The translation template and the message block: a filled template read back, built into a
// block and looked up by the installer's own reader gives every translation; malformed
// templates and texts a block cannot carry are refused with the entry named.
#include "pack/message_block.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "driver/message_table.h"
#include "pack/message_template.h"
#include "platform/code_pages.h"
#include "report/messages.h"

namespace {

class MessageBlockTest : public testing::Test {
 protected:
  void TearDown() override { FreeMessageTable(); }
};

// What the installer shows for an entry once the block is loaded.
std::string Shown(const MessageEntry& e) {
  char out[1024];
  Translate(e.english.c_str(), out, sizeof out, e.kind == 's' ? nullptr : e.section.c_str(),
            e.kind == 's' ? kStringText : kDialogText);
  return out;
}

// Translations of every kind of text a template must carry whole.
std::string Filled(const MessageEntry& e, int n) {
  if (IsSizeEntry(e)) return "1" + std::to_string(10 + n % 50) + "*105";
  if (IsDirectionEntry(e)) return "RTL";
  static const char* const kTricky[] = {"Gr\xC3\xBC\xC3\x9F\x65 \"%s\"", "a\\b\\\\c", "eins\nzwei\r\n",
                                        "\ttab\t", "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC", "'\"'\"",
                                        "# not a comment = \"x\""};
  return std::to_string(n) + ":" + kTricky[n % 7];
}

TEST_F(MessageBlockTest, FilledTemplateRoundTripsThroughTheInstallersReader) {
  std::vector<MessageEntry> entries = InstallerTexts();
  ASSERT_GT(entries.size(), 60u);
  std::vector<MessageEntry> expected = entries;
  for (size_t i = 0; i < expected.size(); ++i) expected[i].translation = Filled(expected[i], i);

  // The translator's edit: the template's empty translations filled in, line by line.
  std::string text = WriteMessageTemplate(entries);
  std::string filled = WriteMessageTemplate(expected);
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(filled.begin(), filled.end(), '\n'));
  std::vector<MessageEntry> read;
  std::string error;
  ASSERT_TRUE(ReadMessageTemplate(filled, read, error)) << error;
  ASSERT_EQ(read.size(), expected.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].english, expected[i].english) << i;
    EXPECT_EQ(read[i].translation, expected[i].translation) << i;
  }

  std::string block;
  ASSERT_TRUE(BuildMessageBlock(read, 1252, block, error)) << error;
  LoadMessageBlock(block.data(), block.size());
  EXPECT_TRUE(Messages().rightToLeft);
  for (const MessageEntry& e : expected) {
    if (IsDirectionEntry(e)) continue;
#ifdef _WIN32
    std::string want;  // the Windows installer shows the code page's bytes
    uint32_t bad;
    ASSERT_TRUE(Utf8ToCodePage(e.translation, 1252, want, &bad));
#else
    std::string want = e.translation;  // back in UTF-8 for the terminal
#endif
    EXPECT_EQ(Shown(e), want) << e.section << " " << e.english;
  }
  // The installer's own way to a message: LoadText through the loaded block.
  for (const MessageEntry& e : expected) {
    if (e.english == "Extracting %s") {
      EXPECT_EQ(LoadText(kMsgExtracting), Shown(e));
    }
  }
}

// East Asian translations in their double-byte pages. Where the second byte of a character is
// 0x5C, the installer's byte-wise un-escaping would take it for a backslash: before 'n' it would
// become a line feed, before the closing quote it would swallow it. The block must carry it
// escaped so that the installer's reader gives the character back whole.
TEST_F(MessageBlockTest, DoubleByteTranslationsRoundTripThroughTheInstallersReader) {
  struct Case {
    int page;
    std::string translation;  // UTF-8
    std::string inPage;       // the same in the page's bytes, from its published chart
  } cases[] = {
      // Japanese: 表 0x95 0x5C before 'n' and at the end, ソ 0x83 0x5C before a quote.
      {932, "\xE8\xA1\xA8n \xE3\x82\xBD\" \xE3\x82\x92\xE5\xB1\x95\xE9\x96\x8B %s \xE8\xA1\xA8",
       "\x95\x5Cn \x83\x5C\" \x82\xF0\x93\x57\x8A\x4A %s \x95\x5C"},
      // Simplified Chinese: 正在解压 and 嘰 0x87 0x5C at the end.
      {936, "\xE6\xAD\xA3\xE5\x9C\xA8\xE8\xA7\xA3\xE5\x8E\x8B %s \xE5\x98\xB0",
       "\xD5\xFD\xD4\xDA\xBD\xE2\xD1\xB9 %s \x87\x5C"},
      // Korean: 압축 해제 중 (no second byte 0x5C in this page).
      {949, "%s \xEC\x95\x95\xEC\xB6\x95 \xED\x95\xB4\xEC\xA0\x9C \xEC\xA4\x91",
       "%s \xBE\xD0\xC3\xE0 \xC7\xD8\xC1\xA6 \xC1\xDF"},
      // Traditional Chinese: 功 0xA5 0x5C before 能, 許 0xB3 0x5C at the end.
      {950, "\xE5\x8A\x9F\xE8\x83\xBD %s \xE8\xA8\xB1",
       "\xA5\x5C\xAF\xE0 %s \xB3\x5C"},
  };
  const MessageEntry extracting{'s', "", "Extracting %s", ""};
  const MessageEntry install{'$', "STARTDLG", "Install", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<MessageEntry> filled = {extracting, install};
    filled[0].translation = c.translation;
    filled[1].translation = c.translation + "\n2";
    std::vector<MessageEntry> read;
    std::string block, error;
    ASSERT_TRUE(ReadMessageTemplate(WriteMessageTemplate(filled), read, error)) << error;
    ASSERT_TRUE(BuildMessageBlock(read, c.page, block, error)) << error;
    EXPECT_NE(block.find("codepage " + std::to_string(c.page) + "\r\n"), std::string::npos);
    LoadMessageBlock(block.data(), block.size());
#ifdef _WIN32
    const std::string want = c.inPage;  // the Windows installer shows the page's bytes
#else
    const std::string want = c.translation;  // back in UTF-8 for the terminal
#endif
    EXPECT_EQ(Shown(filled[0]), want);
    EXPECT_EQ(Shown(filled[1]), want + "\n2");
    EXPECT_EQ(std::string(LoadText(kMsgExtracting)), want);
    FreeMessageTable();
  }
}

// The longest string text a block may carry (255 bytes in its page) comes back whole from
// LoadText, also where the POSIX installer makes it UTF-8 of half as long again (Japanese) or of
// three times the length (Thai).
TEST_F(MessageBlockTest, LongestStringTextsComeBackWholeFromLoadText) {
  std::string japanese = "x", thai;
  for (int i = 0; i < 127; ++i) japanese += "\xE8\xA1\xA8";  // 表, two bytes in 932
  for (int i = 0; i < 255; ++i) thai += "\xE0\xB8\x81";      // ko kai, one byte in 874
  for (auto [page, text] : {std::pair<int, std::string>{932, japanese}, {874, thai}}) {
    SCOPED_TRACE(page);
    MessageEntry e{'s', "", "Extracting %s", text};
    std::string block, error;
    ASSERT_TRUE(BuildMessageBlock({e}, page, block, error)) << error;
    LoadMessageBlock(block.data(), block.size());
#ifdef _WIN32
    std::string want;
    uint32_t bad;
    ASSERT_TRUE(Utf8ToCodePage(text, page, want, &bad));
#else
    const std::string& want = text;
#endif
    EXPECT_EQ(std::string(LoadText(kMsgExtracting)), want);
    FreeMessageTable();
  }
}

TEST_F(MessageBlockTest, UntranslatedEntriesAreLeftOut) {
  std::vector<MessageEntry> entries = InstallerTexts();
  for (MessageEntry& e : entries)
    if (e.kind == '$' && e.section == "STARTDLG" && e.english == "Install") e.translation = "Los";
  std::string block, error;
  ASSERT_TRUE(BuildMessageBlock(entries, 1250, block, error)) << error;
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 2);  // the marker line and one entry
  EXPECT_EQ(block.compare(0, 13, std::string("**") + "*messages**"), 0);
  LoadMessageBlock(block.data(), block.size());
  EXPECT_EQ(Messages().codePage, 1250);
  EXPECT_FALSE(Messages().rightToLeft);
  MessageEntry cancel{'$', "STARTDLG", "Cancel", ""};
  MessageEntry install{'$', "STARTDLG", "Install", ""};
  EXPECT_EQ(Shown(install), "Los");
  EXPECT_EQ(Shown(cancel), "Cancel");
}

TEST_F(MessageBlockTest, MalformedTemplatesNameTheLine) {
  struct Case {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"no closing quote", "[strings]\n\"Close\" = \"Schlie\n", "line 2: the text has no closing"},
      {"unknown escape", "[strings]\n\"Close\" = \"a\\qb\"\n", "line 2: unknown escape \\q"},
      {"entry before a group", "\"Close\" = \"x\"\n", "line 1: an entry before the first group"},
      {"unknown group", "[menus]\n", "line 1: unknown group [menus]"},
      {"size outside a dialog", "[strings]\nsize = \"120*100\"\n", "line 2: 'size' is not an entry"},
      {"text in layout", "[layout]\n\"LTR\" = \"RTL\"\n", "line 2: [layout] holds only"},
      {"missing '='", "[strings]\n\"Close\" \"x\"\n", "line 2: '=' was expected"},
      {"text after the translation", "[strings]\n\"Close\" = \"x\" y\n", "line 2: text after"},
      {"the same text twice", "[strings]\n\"Close\" = \"x\"\r\n\"Close\" = \"y\"\r\n", "line 3: the same"},
      {"empty English text", "[dialog STARTDLG]\n\"\" = \"x\"\n", "line 2: an empty English text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<MessageEntry> entries;
    std::string error;
    EXPECT_FALSE(ReadMessageTemplate(c.text, entries, error));
    EXPECT_EQ(error.compare(0, c.message.size(), c.message), 0) << error;
  }
}

TEST_F(MessageBlockTest, TextsABlockCannotCarryAreRefused) {
  const MessageEntry close{'s', "", "Close", ""};
  const MessageEntry size{'$', "STARTDLG", "", ""};
  const MessageEntry direction{'$', "LTR", "LTR", ""};
  struct Case {
    const char* label;
    MessageEntry entry;
    std::string translation;
    int page;
    std::string message;
  } cases[] = {
      {"a letter the page lacks", close, "\xD7\xA1", 1252, "the string \"Close\": character U+05E1"},
      {"bad UTF-8", close, "\xFF", 1252, "the string \"Close\": the text is not valid UTF-8"},
      {"a control character", close, std::string("Vo") + "p!\x1A\x07", 1252, "the string \"Close\": a control"},
      {"a string longer than LoadText's buffer", close, std::string(256, 'x'), 1252, "the string \"Close\": the text is 256 bytes"},
      {"a size without '*'", size, "120", 1252, "the size of dialog STARTDLG: \"120\" is not W*H"},
      {"a size out of range", size, "20*100", 1252, "the size of dialog STARTDLG"},
      {"a direction neither RTL nor LTR", direction, "right", 1255, "the direction entry"},
      {"Hangul in Japanese", close, "a\xED\x95\x9C", 932, "the string \"Close\": character U+D55C has no place in code page 932"},
      {"Thai in Simplified Chinese", close, "\xE0\xB8\x81", 936, "the string \"Close\": character U+0E01 has no place in code page 936"},
      {"Thai in Korean", close, "\xE0\xB8\x81", 949, "the string \"Close\": character U+0E01 has no place in code page 949"},
      {"Hangul in Traditional Chinese", close, "\xE5\x8A\x9F\xED\x95\x9C", 950, "the string \"Close\": character U+D55C has no place in code page 950"},
      {"bad UTF-8 for a double-byte page", close, "\xE8\xA1", 932, "the string \"Close\": the text is not valid UTF-8"},
      {"a double-byte string longer than LoadText's buffer", close, [] { std::string t; for (int i = 0; i < 128; ++i) t += "\xE8\xA1\xA8"; return t; }(), 932, "the string \"Close\": the text is 256 bytes"},
      {"no such page", close, "x", 1259, "code page 1259 is not"},
      {"an OEM page", close, "x", 437, "code page 437 is not"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.label);
    c.entry.translation = c.translation;
    std::string block, error;
    EXPECT_FALSE(BuildMessageBlock({c.entry}, c.page, block, error));
    EXPECT_EQ(error.compare(0, c.message.size(), c.message), 0) << error;
  }
}

TEST_F(MessageBlockTest, BlocksOver64KiBAreRefused) {
  std::vector<MessageEntry> entries;
  for (int i = 0; i < 80; ++i)
    entries.push_back(MessageEntry{'$', "STARTDLG", "text " + std::to_string(i), std::string(1000, 'x')});
  std::string block, error;
  std::vector<std::string> warnings;
  EXPECT_FALSE(BuildMessageBlock(entries, 1252, block, error, &warnings));
  EXPECT_NE(error.find("at most 65536 (64 KiB)"), std::string::npos) << error;
  EXPECT_EQ(warnings.size(), 80u);  // none of them is a text of the installers
  entries.resize(60);
  EXPECT_TRUE(BuildMessageBlock(entries, 1252, block, error)) << error;
  EXPECT_LE(block.size(), kMessageBlockLimit);
}

// The dialogs' texts the template offers are those of the dialog templates, so that every
// translation has a key the installer asks for.
TEST(MessageTemplateTest, DialogTextsFollowTheDialogTemplates) {
  std::ifstream rc(KELVOX_SOURCE_DIR "/resources/dialogs.rc");
  ASSERT_TRUE(rc.good());
  std::set<std::string> inTemplates, offered;
  std::string line, dialog;
  while (std::getline(rc, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (second == "DIALOGEX") dialog = first;
    size_t quote = line.find('"');
    if (dialog.empty() || quote == std::string::npos || first == "FONT" || first == "CONTROL" ||
        first == "#include" || line.find("ICON") != std::string::npos)
      continue;
    std::string text;  // an .rc text: "" inside it is one quote
    size_t i = quote + 1;
    for (; i < line.size(); ++i) {
      if (line[i] != '"') text += line[i];
      else if (i + 1 < line.size() && line[i + 1] == '"') text += line[++i];
      else break;
    }
    if (!text.empty()) inTemplates.insert(dialog + "|" + text);
  }
  for (const MessageEntry& e : InstallerTexts())
    if (e.kind == '$' && !IsSizeEntry(e) && !IsDirectionEntry(e)) offered.insert(e.section + "|" + e.english);
  EXPECT_EQ(offered, inTemplates);
}

}  // namespace
