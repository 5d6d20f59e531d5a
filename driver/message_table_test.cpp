// String-table texts and their translation through a message block.
#include "driver/message_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "report/messages.h"
#include "tests/support/temp_files.h"

namespace {

// Builds the same key as Translate: a null section and an empty one give the same CRC, because the
// empty string adds no bytes.
std::string Key(char kind, const std::string& section, const std::string& text) {
  std::string all = kind + section + text;
  char key[16];
  std::snprintf(key, sizeof key, "%08x", ~Crc32Update(0xFFFFFFFFu, all.data(), all.size()));
  return key;
}

// The translated text is written raw, so tests put the escapes they need into it.
std::string Entry(char kind, const std::string& section, const std::string& english,
                  const std::string& translated) {
  return Key(kind, section, english) + "=\"" + translated + "\"\r\n";
}

// The archive signature without its NUL, made at run time: as one literal (whose terminator is the
// signature's last byte) it would put the signature into the test program itself.
const std::string kSignatureText = std::string("Vo") + "p!\x1A\x07";
// The marker is joined at run time for the same reason as the signature above. " German" is
// ignored, because only "codepage N" on this line is read.
const std::string kMarkerLine = std::string("**") + "*messages*** German\r\n";

class MessageTableTest : public testing::Test {
 protected:
  // Messages() is one static table, so each test frees it to keep blocks from carrying over into
  // the next test.
  void TearDown() override { FreeMessageTable(); }
  void Load(const std::string& block) { LoadMessageBlock(block.data(), block.size()); }
  std::string Tr(const char* text, const char* section, TextKind kind) {
    char out[1024];
    Translate(text, out, sizeof out, section, kind);
    return out;
  }
};

// With no block, LoadText returns the string-table English. Ids with no text, such as
// kMsgSeekError and 999, give empty strings.
TEST_F(MessageTableTest, EnglishTextsWithoutABlock) {
  EXPECT_STREQ(LoadText(101), "Extracting %s");
  EXPECT_STREQ(LoadText(kMsgFileHeaderCorrupt), "The file \"%s\" header is corrupt");
  EXPECT_STREQ(LoadText(kMsgErrorsSummary),
               "Errors encountered while performing the operation\nLook at the information "
               "window for more details");
  EXPECT_STREQ(LoadText(kMsgSeekError), "");
  EXPECT_STREQ(LoadText(999), "");
  EXPECT_EQ(Tr("Cancel", nullptr, kStringText), "Cancel");
}

// The ids 122 and 134 to 149 are not in the list, so they are not required to have a text.
TEST_F(MessageTableTest, EveryIdWithATextIsInTheTable) {
  const int ids[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
                     115, 116, 117, 118, 119, 120, 121, 123, 124, 125, 126, 127, 128, 129, 130,
                     131, 132, 133, 150, 151, 152, 153, 154, 155};
  for (int id : ids) EXPECT_STRNE(LoadText(id), "") << id;
  EXPECT_STREQ(LoadText(100), "Select destination folder");
  EXPECT_STREQ(LoadText(155), "created automatically before extraction.</lI></ul>");
}

// The first call takes one buffer and the next seven take the other seven. The first buffer still
// holds its text until the ninth call reuses it.
TEST_F(MessageTableTest, RingOfEightBuffers) {
  std::set<const char*> buffers;
  const char* first = LoadText(101);
  for (int i = 0; i < 7; ++i) buffers.insert(LoadText(102));
  EXPECT_EQ(buffers.size(), 7u);
  EXPECT_STREQ(first, "Extracting %s");
  EXPECT_EQ(LoadText(103), first);  // the ninth call reuses the first buffer
}

// The comment line and the blank line have no "key=\"" form, so the lookup skips them. The same
// English text under another kind or section stays separate. Without an "LTR" entry the direction
// stays left-to-right.
TEST_F(MessageTableTest, KindsAndSectionsKeepTranslationsApart) {
  Load(kMarkerLine + "; a comment line\r\n\r\n" + Entry('s', "", "Cancel", "Abbrechen (s)") +
       Entry('$', "STARTDLG", "Cancel", "Abbrechen") +
       Entry('s', "", "Extracting %s", "Entpacke %s"));
  EXPECT_EQ(Tr("Cancel", nullptr, kStringText), "Abbrechen (s)");
  EXPECT_EQ(Tr("Cancel", "STARTDLG", kDialogText), "Abbrechen");
  EXPECT_EQ(Tr("Cancel", "LICENSEDLG", kDialogText), "Cancel");
  EXPECT_STREQ(LoadText(101), "Entpacke %s");
  EXPECT_FALSE(Messages().rightToLeft);
}

// The lone "\n" after entry a only adds a separator. "\\q" is not a known escape and survives.
// Entry d loses only what follows its last quote. The last entry maps "LTR" to "RTL".
TEST_F(MessageTableTest, EscapesQuotesAndLineEnds) {
  Load(kMarkerLine + Entry('s', "", "a", "say \\\"hi\\\" now") + "\n" +
       Entry('s', "", "b", "line1\\nline2\\ttab\\\\") + Entry('s', "", "c", "x\\qy") +
       Key('s', "", "d") + "=\"two \"quoted\" words\" trailing\r" + Entry('$', "LTR", "LTR", "RTL"));
  EXPECT_EQ(Tr("a", nullptr, kStringText), "say \"hi\" now");
  EXPECT_EQ(Tr("b", nullptr, kStringText), "line1\nline2\ttab\\");
  EXPECT_EQ(Tr("c", nullptr, kStringText), "x\\qy");
  EXPECT_EQ(Tr("d", nullptr, kStringText), "two \"quoted\" words");
  EXPECT_TRUE(Messages().rightToLeft);
}

// The translation is cut to 7 characters, which drops the closing quote. No quote is left in the
// result, so nothing more is cut.
TEST_F(MessageTableTest, TranslationInPlaceAndCut) {
  Load(kMarkerLine + Entry('s', "", "Close", "Schliessen"));
  char buffer[8] = "Close";
  Translate(buffer, buffer, sizeof buffer, nullptr, kStringText);
  EXPECT_STREQ(buffer, "Schlies");  // cut to the buffer; no quote left to cut at
}

// Blocks no writer of ours makes: the installer reads them without harm, and a text it cannot
// find stays English.
TEST_F(MessageTableTest, HostileBlocks) {
  // Each case is checked through the full buffer and through a 4-byte one, which must hold exactly
  // the first three characters.
  const std::string close = Key('s', "", "Close");
  const std::string cancel = Entry('s', "", "Cancel", "Abbrechen");
  std::string upper = Key('s', "", "Cancel");  // a094742f: letters to raise
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* label;
    std::string block;
    std::string close;   // what "Close" shows
    std::string cancel;  // what "Cancel" shows
  } cases[] = {
      {"text after the closing quote", kMarkerLine + close + "=\"Schlie\"ssen\r\n" + cancel,
       "Schlie", "Abbrechen"},
      {"no closing quote", kMarkerLine + close + "=\"Schliessen\r\n" + cancel,
       "Schliessen", "Abbrechen"},
      {"64 KiB of one line", kMarkerLine + close + "=\"" + std::string(70000, 'x'),
       std::string(255, 'x'), "Cancel"},
      {"keys in capitals", kMarkerLine + close + "=\"Schliessen\"\r\n" + upper + "=\"Abbrechen\"\r\n",
       "Schliessen", "Cancel"},
      {"CR-only lines", kMarkerLine + close + "=\"Schliessen\"\r\r\r" + Key('s', "", "Cancel") +
       "=\"Abbrechen\"\r", "Schliessen", "Abbrechen"},
      {"a key without '=' or quote", kMarkerLine + close + "\"Schliessen\"\r\n" + close + "=Schliessen\r\n",
       "Close", "Cancel"},
      {"the archive signature in a text (its NUL ends the block)",
       kMarkerLine + close + "=\"" + kSignatureText + std::string(1, '\0') + "\"\r\n" + cancel,
       kSignatureText, "Cancel"},
      {"an escape at the very end", kMarkerLine + close + "=\"a\\", "a\\", "Cancel"},
      {"only the marker", kMarkerLine.substr(0, 13), "Close", "Cancel"},
  };
  // In the 64 KiB case the block is cut to 65536 bytes and the last line is capped at 255, so
  // Cancel never follows. Capital keys fail the case-sensitive compare. In the signature case the
  // NUL ends the block, so Close runs to the NUL and Cancel is lost. A trailing backslash is kept.
  // The bare 13-byte marker gives an empty table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Load(c.block);
    EXPECT_EQ(Tr("Close", nullptr, kStringText), c.close);
    EXPECT_EQ(Tr("Cancel", nullptr, kStringText), c.cancel);
    char small[4];
    Translate("Close", small, sizeof small, nullptr, kStringText);  // always cut and terminated
    EXPECT_EQ(std::string(small), c.close.substr(0, 3));
    EXPECT_FALSE(Messages().rightToLeft);
  }
}

// A block that names its code page: on POSIX its texts reach the terminal as UTF-8.
TEST_F(MessageTableTest, NamedCodePage) {
  // The code page comes from "codepage 1255" on the marker line. On Windows the stored bytes come
  // back unchanged, and elsewhere they come back converted to UTF-8.
  Load(std::string("**") + "*messages*** Kelvox SFX codepage 1255\r\n" +
       Entry('s', "", "Close", "\xF1\xE2\xE5\xF8"));
  EXPECT_EQ(Messages().codePage, 1255);
#ifdef _WIN32
  EXPECT_EQ(Tr("Close", nullptr, kStringText), "\xF1\xE2\xE5\xF8");
#else
  EXPECT_EQ(Tr("Close", nullptr, kStringText), "\xD7\xA1\xD7\x92\xD7\x95\xD7\xA8");
#endif
}

// The block in a program file: found before the archive, not after it, not too far in.
TEST_F(MessageTableTest, SearchInTheProgramFile) {
  struct Case {
    const char* label;
    size_t blockOffset;
    bool archiveFirst;
    bool found;
  };
  const std::string block = kMarkerLine + Entry('s', "", "Close", "Schliessen");
  ArchiveWriter archive;
  archive.AddMainHeader();
  archive.AddEnd();
  // Reads advance by 8176 new bytes after the first, so the 64 reads check markers starting up to
  // byte 523264. An offset of 400000 is found and 600000 is not. At 8190 the marker straddles the
  // first read and is caught after the 16-byte step back.
  for (const Case& c : {Case{"early", 100, false, true}, Case{"on_a_read_boundary", 8190, false, true},
                        Case{"late", 400000, false, true}, Case{"after_the_archive", 100, true, false},
                        Case{"beyond_64_reads", 600000, false, false}}) {
    SCOPED_TRACE(c.label);
    ByteVector file(c.blockOffset, 'x');
    // The archive goes in at byte 50, so its signature is met before the marker and the search
    // stops.
    if (c.archiveFirst) file.insert(file.begin() + 50, archive.Data().begin(), archive.Data().end());
    file.insert(file.end(), block.begin(), block.end());
    if (!c.archiveFirst) file.insert(file.end(), archive.Data().begin(), archive.Data().end());
    std::string path = WriteTempFile("messages.exe", file);
    // LoadMessageTable leaves the old table in place when it finds no block, so each case starts
    // from a freed table.
    FreeMessageTable();
    LoadMessageTable(path.c_str());
    EXPECT_EQ(Messages().entries != nullptr, c.found);
    EXPECT_EQ(Tr("Close", nullptr, kStringText), c.found ? "Schliessen" : "Close");
  }
}

}  // namespace
