// Writing and reading the translation template (format in message_template.h).
#include "pack/message_template.h"

#include <cstdio>

namespace {
// The direction entry uses this value as both its section and its English text. IsDirectionEntry
// checks both, so a text "Install" in a dialog named LTR is still an ordinary dialog text.
const char kDirectionSection[] = "LTR";  // the direction entry: dialog kind, "LTR" and "LTR"

std::string Quoted(const std::string& text) { return "\"" + EscapeMessageText(text) + "\""; }

// A quoted text at text[i]; i ends after the closing quote.
bool ReadQuoted(const std::string& line, size_t& i, std::string& out, std::string& why) {
  if (i >= line.size() || line[i] != '"') {
    why = "a text in double quotes was expected";
    return false;
  }
  out.clear();
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the line's last character leaves the loop, so the error is the missing
    // closing quote, not an unknown escape.
    if (++i >= line.size()) break;
    switch (line[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default:
        why = std::string("unknown escape \\") + line[i] + " (\\\\ \\\" \\n \\r \\t)";
        return false;
    }
  }
  why = "the text has no closing double quote";
  return false;
}

// Only spaces and tabs count as blanks; the reader has already removed a trailing '\r'.
void SkipBlanks(const std::string& line, size_t& i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
}

const char kHeader[] =
    "# Kelvox SFX translation template (UTF-8). Write each translation between the second pair\n"
    "# of quotes; an entry left empty keeps the English text. Escapes: \\\\ \\\" \\n \\r \\t.\n"
    "# Keep %s, %d and HTML tags; '&' marks the key letter of a control.\n"
    "# size = \"W*H\" widens or heightens a dialog and its controls by W and H percent;\n"
    "# direction = \"RTL\" lays the dialogs out right to left (Hebrew, Arabic).\n"
    "# Build the installer with: vop a --sfx ... --messages THIS_FILE --codepage N ...\n";
}  // namespace

// Exactly the five escapes ReadQuoted undoes, so a text written through Quoted reads back
// unchanged. For example, a\b followed by a line feed becomes a\\b\n, and other control characters
// pass through as they are.
std::string EscapeMessageText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<MessageEntry> InstallerTexts() {
  std::vector<MessageEntry> entries;
  // An exact repeat of kind, section and English text is dropped. ReadMessageTemplate refuses a
  // repeat in one group, so without this a written template could not be read back.
  auto add = [&](char kind, const char* section, const char* english) {
    for (const MessageEntry& e : entries)
      if (e.kind == kind && e.section == section && e.english == english) return;
    MessageEntry e;
    e.kind = kind;
    e.section = section;
    e.english = english;
    entries.push_back(e);
  };
#define STRING(id, name, text) add('s', "", text);
#include "resources/strings.def"
#undef STRING
// Each dialog text also adds its dialog's empty size entry. Only the first survives deduplication,
// which places the size entry ahead of that dialog's texts.
#define DIALOG_TEXT(dialog, text) add('$', dialog, ""), add('$', dialog, text);
#include "resources/dialog_texts.def"
#undef DIALOG_TEXT
  add('$', kDirectionSection, kDirectionSection);
  return entries;
}

bool IsDirectionEntry(const MessageEntry& e) {
  return e.kind == '$' && e.section == kDirectionSection && e.english == kDirectionSection;
}

// Only the size keyword can produce such an entry, because the reader refuses an empty quoted
// English text.
bool IsSizeEntry(const MessageEntry& e) { return e.kind == '$' && e.english.empty(); }

std::string WriteMessageTemplate(const std::vector<MessageEntry>& entries) {
  std::string out = kHeader;
  std::string group;
  for (const MessageEntry& e : entries) {
    std::string header = IsDirectionEntry(e) ? "[layout]"
                         : e.kind == 's'     ? "[strings]"
                                             : "[dialog " + e.section + "]";
    // A header is written only when it differs from the previous entry's, so one group's entries
    // must be adjacent to share a header.
    if (header != group) {
      out += "\n" + header + "\n";
      group = header;
    }
    if (IsDirectionEntry(e)) out += "direction";
    else if (IsSizeEntry(e)) out += "size";
    else out += Quoted(e.english);
    // Untranslated entries still get a line with an empty translation, so the translator fills the
    // template in place.
    out += " = " + Quoted(e.translation) + "\n";
  }
  return out;
}

bool ReadMessageTemplate(const std::string& text, std::vector<MessageEntry>& entries,
                         std::string& error) {
  // On failure, entries keeps what was read before the bad line.
  entries.clear();
  MessageEntry group;
  bool inGroup = false, layout = false;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    // A last line with no line feed is still read, while a trailing line feed ends the loop. Blank
    // and comment lines are counted too, so the numbers in errors match an editor's.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    size_t i = 0;
    SkipBlanks(line, i);
    if (i == line.size() || line[i] == '#') continue;
    if (line[i] == '[') {
      size_t close = line.find(']', i);
      if (close == std::string::npos) return fail("a group header ends with ']'");
      std::string name = line.substr(i + 1, close - i - 1);
      // [layout] leaves the group at its default kind 's', so this flag, not group.kind, marks it.
      // The direction entry sets its own kind below.
      layout = name == "layout";
      group = MessageEntry();
      if (name == "strings") {
        group.kind = 's';
      } else if (name.compare(0, 7, "dialog ") == 0 && name.size() > 7) {
        group.kind = '$';
        group.section = name.substr(7);
      } else if (!layout) {
        return fail("unknown group [" + name + "] ([strings], [dialog NAME] or [layout])");
      }
      inGroup = true;
      continue;
    }
    if (!inGroup) return fail("an entry before the first group header");
    MessageEntry e = group;
    std::string why;
    if (line[i] == '"') {
      if (layout) return fail("[layout] holds only direction = \"RTL\" or \"LTR\"");
      if (!ReadQuoted(line, i, e.english, why)) return fail(why);
      if (e.english.empty()) return fail("an empty English text (a dialog's size is size = \"W*H\")");
    } else {
      size_t word = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '=') ++i;
      std::string name = line.substr(word, i - word);
      if (layout && name == "direction") {
        e.kind = '$';
        e.section = e.english = kDirectionSection;
      } else if (!layout && group.kind == '$' && name == "size") {
        e.english.clear();
      } else {
        return fail("'" + name + "' is not an entry here (a quoted English text, size in a " +
                    "dialog, direction in [layout])");
      }
    }
    SkipBlanks(line, i);
    if (i >= line.size() || line[i] != '=') return fail("'=' was expected after the English text");
    ++i;
    SkipBlanks(line, i);
    if (!ReadQuoted(line, i, e.translation, why)) return fail(why);
    SkipBlanks(line, i);
    // A '#' after the closing quote starts a comment.
    if (i < line.size() && line[i] != '#') return fail("text after the translation's closing quote");
    // The check covers every entry read so far. A dialog header given twice continues the same
    // section, and a text repeated across the two parts is still refused.
    for (const MessageEntry& other : entries)
      if (other.kind == e.kind && other.section == e.section && other.english == e.english)
        return fail("the same English text twice in one group");
    entries.push_back(e);
  }
  return true;
}
