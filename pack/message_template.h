// The translation template of an installer: every text a user can see in it, grouped by where
// it appears, in a plain UTF-8 file a translator fills in. The format (README, "Translating an
// installer"):
//
//   # comment
//   [strings]                      the string table (messages, the help text)
//   "Extracting %s" = "Entpacke %s"
//   [dialog STARTDLG]              one dialog: its caption and control texts
//   size = "120*100"               optional: width and height in percent
//   "Install" = "Installieren"
//   [layout]
//   direction = "RTL"              right-to-left dialogs
//
// Texts are in double quotes with the escapes \\ \" \n \r \t; an empty translation is left out
// (the English text shows).
#pragma once
#include <string>
#include <vector>

struct MessageEntry {
  char kind = 's';          // 's' string table, '$' dialog (the translated block's kinds)
  std::string section;      // the dialog's name; "" for string-table texts
  std::string english;      // "" for a dialog's size entry
  std::string translation;  // UTF-8; "" when not translated
};

// Every text of the installers with an empty translation, in template order: string table,
// the dialogs (each with its size entry first), the direction entry.
std::vector<MessageEntry> InstallerTexts();

// Whether an entry is the direction entry or a dialog's size entry.
bool IsDirectionEntry(const MessageEntry& entry);
bool IsSizeEntry(const MessageEntry& entry);

std::string WriteMessageTemplate(const std::vector<MessageEntry>& entries);

// Reads a filled template. False with a message naming the line when it is malformed.
bool ReadMessageTemplate(const std::string& text, std::vector<MessageEntry>& entries,
                         std::string& error);

// A text with its backslashes, double quotes, line breaks and tabs escaped, as the template and
// the installer's message block both write them.
std::string EscapeMessageText(const std::string& text);
