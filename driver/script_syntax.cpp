/*
 * Splits script text into lines, a command's name and value, the comma fields of a value and text
 * blocks, copying each into caller buffers of kScriptTextSize bytes, cut to fit. ReadScriptLine
 * feeds the rest: its line goes to SplitCommandLine, whose name LookupCommand matches, and
 * ReadTextBlock calls it for every block line. Nothing is kept between calls.
 */
#include "driver/script_syntax.h"

#include <cstring>

#include "platform/array.h"
#include "platform/charset.h"
#include "platform/paths.h"

// Bytes past the 4095th are passed over, not stored, so the rest of a long line is consumed here
// and never returned as a line of its own.
const char* ReadScriptLine(const char* p, char* line) {
  size_t n = 0;
  while (*p != 0 && *p != '\r' && *p != '\n') {
    if (n < kScriptTextSize - 1) line[n++] = *p;
    ++p;
  }
  line[n] = 0;
  if (*p == '\r') {
    ++p;
    if (*p != 0) ++p;
  } else if (*p == '\n') {
    ++p;
  }
  return p;
}

bool SplitCommandLine(char* line, const char** value) {
  char* equals = std::strchr(line, '=');
  if (equals == nullptr) {
    *value = line + std::strlen(line);
    return false;
  }
  *equals = 0;
  *value = equals + 1;
  return true;
}

// A name's index in kNames is its ScriptCommand value, so this order must follow the enum.
ScriptCommand LookupCommand(const char* name) {
  static const char* const kNames[] = {"Delete",   "Text",     "Title",   "Path",     "Silent",
                                       "Overwrite", "Setup",   "TempMode", "License", "Presetup",
                                       "ExtSign",  "Shortcut", "SavePath"};
  // Every command name is short: a long name needs no comparison.
  if (std::strlen(name) > 9) return kCmdNone;
  for (int i = 0; i < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++i)
    if (CompareNoCase(name, kNames[i]) == 0) return static_cast<ScriptCommand>(i);
  return kCmdNone;
}

void SplitFields(const char* value, ScriptFields* fields) {
  for (auto& field : fields->field) field[0] = 0;
  // A quote opens a stretch only when another quote follows somewhere after it.
  const char* lastQuote = std::strrchr(value, '"');
  const char* p = value;
  for (int i = 0; i < kFieldCount; ++i) {
    char* out = fields->field[i];
    size_t n = 0;
    auto put = [&](char c) {
      if (n < kScriptTextSize - 1) out[n++] = c;
    };
    if (p[0] == '"' && p[1] == '"' && (p[2] == ',' || p[2] == 0)) {
      p += 2;  // an empty quoted field
    } else {
      bool quoted = false;
      while (*p != 0 && (quoted || *p != ',')) {
        if (*p == '"') {
          if (p[1] == '"') {
            put('"');
            p += 2;
            continue;
          }
          // With "\"a,b" the only quote is lastQuote itself, so it stays an ordinary character and
          // the comma still splits: "\"a" and "b".
          if (quoted || p < lastQuote) {
            quoted = !quoted;
            ++p;
            continue;
          }
        }
        put(*p++);
      }
    }
    out[n] = 0;
    // After the sixth field the loop ends, so anything past a sixth comma is dropped.
    if (*p != ',') break;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
  }
}

char* ReadTextBlock(const char* p, size_t* budget, size_t* length) {
  Array<char> text;
  char line[kScriptTextSize];
  bool collecting = false;
  while (*p != 0) {
    const char* start = p;
    p = ReadScriptLine(p, line);
    if (!collecting && line[0] == '{') continue;
    if (line[0] == '}') break;
    // raw counts the line end too: with a budget of 5, "abc\n" uses 4, "def\n" needs 4 more, so
    // the block stops at "abc\r\n" and the budget goes to 0.
    size_t raw = static_cast<size_t>(p - start);
    if (raw > *budget) {
      *budget = 0;
      break;
    }
    *budget -= raw;
    collecting = true;
    size_t n = std::strlen(line);
    while (n > 0 && line[n - 1] == ' ') --n;
    size_t room = kTextBlockLimit - text.Count();
    // A line that does not fit with its CR LF is cut to the room left, and the block ends without
    // the CR LF.
    bool full = n + 2 > room;
    text.Append(line, n < room ? n : room);
    if (!full) text.Append("\r\n", 2);
    if (full || text.Count() == kTextBlockLimit) break;
  }
  *length = text.Count();
  char* result = static_cast<char*>(HeapAllocate(text.Count() + 1));
  if (text.Count() > 0) std::memcpy(result, text.Data(), text.Count());
  result[text.Count()] = 0;
  return result;
}
