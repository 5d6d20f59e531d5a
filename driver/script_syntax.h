// The install script's syntax: lines, command names, the fields of a value and text blocks.
// Plain text logic; the executor (script_executor.h) gives the commands their meaning.
//
// A script travels inside an archive, so every limit here is kept whatever the text holds:
// a line or a value is cut at 4095 bytes (the rest of a long line is skipped, never read as a
// line of its own), a text block at 65535 bytes.
#pragma once
#include <cstddef>

constexpr size_t kScriptTextSize = 4096;   // a line or a value and its terminator
constexpr size_t kTextBlockLimit = 65535;  // bytes one text block collects
constexpr int kFieldCount = 6;

// The 13 commands, in lookup order.
enum ScriptCommand : int {
  kCmdNone = -1,
  kCmdDelete = 0,
  kCmdText,
  kCmdTitle,
  kCmdPath,
  kCmdSilent,
  kCmdOverwrite,
  kCmdSetup,
  kCmdTempMode,
  kCmdLicense,
  kCmdPresetup,
  kCmdExtSign,
  kCmdShortcut,
  kCmdSavePath,
};

// Reads the line starting at p into line (kScriptTextSize bytes). A line ends at CR or LF;
// after a CR the next byte is skipped too (taken to be the LF). Returns the next line's start.
const char* ReadScriptLine(const char* p, char* line);

// Splits line at its first '=' (which becomes the name's terminator); value points after it,
// or to "" without one. Returns whether there was an '='.
bool SplitCommandLine(char* line, const char** value);

// The command a name stands for, compared without regard to case; nothing is trimmed.
ScriptCommand LookupCommand(const char* name);

// The six fields of a value: comma-separated outside quotes, blanks and tabs after a comma
// skipped, a double quote opening a quoted stretch only if another one follows in the value,
// "" giving one quote (or, alone at a field's start, an empty field).
struct ScriptFields {
  char field[kFieldCount][kScriptTextSize];
};
void SplitFields(const char* value, ScriptFields* fields);

// Collects the text block of the lines from p: '{' lines are skipped until something was
// collected, a '}' line or the end of the script ends it; each line is taken with its trailing
// blanks removed and followed by CR LF. Every raw byte read for the block is taken from
// *budget; the block ends early when the budget runs out. Returns the text (heap, terminated;
// the caller releases it) and its length in *length.
char* ReadTextBlock(const char* p, size_t* budget, size_t* length);
