// The install script that `vop a` writes as the archive comment from its options (--title,
// --text FILE, --path ...), so that an installer needs no hand-written script. A script given
// with --comment comes first and the options' lines after it, where they win (the last Path,
// Title, Silent and Overwrite line is the one that counts).
#pragma once
#include <string>
#include <vector>

struct ScriptOptions {
  std::string title;
  std::string textFile;     // its lines become the start window's text
  std::string licenseFile;  // its lines become the licence to accept
  std::string path;         // the destination
  std::vector<std::string> setup;
  std::vector<std::string> presetup;
  std::vector<std::string> shortcuts;  // each a Shortcut value: where,target,folder,text,name,icon
  int silent = -1;                     // 0-9 when given
  int overwrite = -1;                  // 0-2 when given
  bool tempMode = false;
  bool savePath = false;

  bool Any() const;
};

// Sets one option from the command line: name is the option ("--title"), value its argument
// (null for the switches). False with a message in error when the value cannot go into a
// script line (a line break in it) or is out of range; unknown names return false with an
// empty error.
bool SetScriptOption(ScriptOptions& options, const std::string& name, const char* value,
                     std::string& error);
// The options SetScriptOption knows ("--title"), each with whether it takes a value.
struct ScriptOptionName {
  const char* name;
  bool takesValue;
};
std::vector<ScriptOptionName> ScriptOptionNames();
// Whether name is one of the options above; takesValue tells whether it needs a value.
bool IsScriptOption(const std::string& name, bool* takesValue);

// Appends the options' lines to script (which may hold a --comment text). Text and licence
// files are read here; a line of theirs that the installer would take for a command of its
// own, or for the end of the block, is indented by one blank so that it stays text. False
// with a message when a file cannot be read.
bool AppendScript(const ScriptOptions& options, std::string& script, std::string& error);

// The same, the files' contents given (for tests and for AppendScript).
void AppendScriptLines(const ScriptOptions& options, const std::string& text,
                       const std::string& licence, std::string& script);
