// Building the translated message block (format in message_block.h).
#include "pack/message_block.h"

#include <cstdio>
#include <cstdlib>

#include "crypt/crc32.h"
#include "pack/message_template.h"
#include "platform/code_pages.h"

namespace {
// The installer's buffers: 256 bytes for string-table texts, 1024 for dialog texts.
const size_t kStringTextLimit = 255;
const size_t kDialogTextLimit = 1023;

std::string Describe(const MessageEntry& e) {
  if (IsDirectionEntry(e)) return "the direction entry";
  if (IsSizeEntry(e)) return "the size of dialog " + e.section;
  std::string english = e.english.size() > 40 ? e.english.substr(0, 40) + "..." : e.english;
  return (e.kind == 's' ? std::string("the string \"") : "the " + e.section + " text \"") +
         EscapeMessageText(english) + "\"";
}

// "W*H" with two whole percentages from 50 to 400.
bool IsSize(const std::string& text) {
  size_t star = text.find('*');
  if (star == std::string::npos) return false;
  for (const std::string& part : {text.substr(0, star), text.substr(star + 1)}) {
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    int value = std::atoi(part.c_str());
    if (value < 50 || value > 400) return false;
  }
  return true;
}

bool IsKnown(const MessageEntry& e, const std::vector<MessageEntry>& known) {
  for (const MessageEntry& k : known)
    if (k.kind == e.kind && k.section == e.section && k.english == e.english) return true;
  return false;
}
}  // namespace

std::string MessageKey(char kind, const std::string& section, const std::string& english) {
  std::string all = kind + section + english;
  char key[16];
  std::snprintf(key, sizeof key, "%08x",
                static_cast<unsigned>(~Crc32Update(0xFFFFFFFFu, all.data(), all.size())));
  return key;
}

bool BuildMessageBlock(const std::vector<MessageEntry>& entries, int codePage, std::string& block,
                       std::string& error, std::vector<std::string>* warnings) {
  if (SingleByteCodePage(codePage) == nullptr && !IsDoubleByteCodePage(codePage)) {
    error = "code page " + std::to_string(codePage) +
            " is not a Windows ANSI code page vop writes texts in (874, 1250 to 1258, 932, 936, "
            "949, 950)";
    return false;
  }
  const std::vector<MessageEntry> known = InstallerTexts();
  // The marker in two pieces, like the installer's copy of it.
  block = std::string("**") + "*messages*** Kelvox SFX codepage " + std::to_string(codePage) +
          "\r\n";
  for (const MessageEntry& e : entries) {
    if (e.translation.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = Describe(e) + ": " + why;
      return false;
    };
    if (IsSizeEntry(e) && !IsSize(e.translation))
      return fail("\"" + e.translation + "\" is not W*H, two percentages from 50 to 400");
    if (IsDirectionEntry(e) && e.translation != "RTL" && e.translation != "LTR")
      return fail("the direction is \"RTL\" or \"LTR\"");
    if (warnings != nullptr && !IsKnown(e, known))
      warnings->push_back(Describe(e) + " is not a text of the installers; kept all the same");
    std::string english, text;
    uint32_t bad = 0;
    if (!Utf8ToCodePage(e.english, codePage, english, &bad) ||
        !Utf8ToCodePage(e.translation, codePage, text, &bad)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(bad));
      return fail(bad == 0xFFFD ? "the text is not valid UTF-8"
                                : "character " + std::string(name) + " has no place in code page " +
                                      std::to_string(codePage));
    }
    // Line ends, tabs and quotes travel escaped; any other control character (the archive
    // signature holds two) would change what the installer reads. The installer un-escapes
    // byte by byte, so every backslash byte is escaped, the second byte of a double-byte
    // character too (Shift-JIS 0x95 0x5C); a second byte is never a control character or a
    // quote in these pages, so the reader's line and quote scanning cannot split a character.
    for (char c : text)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t')
        return fail("a control character in the text");
    size_t limit = e.kind == 's' ? kStringTextLimit : kDialogTextLimit;
    if (text.size() > limit)
      return fail("the text is " + std::to_string(text.size()) + " bytes; the installer shows at most " +
                  std::to_string(limit));
    block += MessageKey(e.kind, e.section, english) + "=\"" + EscapeMessageText(text) + "\"\r\n";
  }
  if (block.size() > kMessageBlockLimit) {
    error = "the translated texts make a block of " + std::to_string(block.size()) +
            " bytes; an installer reads at most 65536 (64 KiB)";
    return false;
  }
  return true;
}
