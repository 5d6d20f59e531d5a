#include "tools/install_script.h"

#include <cstring>
#include <iterator>

#include "driver/script_syntax.h"
#include "pack/archive_writer.h"

namespace {

const ScriptOptionName kOptions[] = {
    {"--title", true},    {"--text", true},      {"--license", true},   {"--path", true},
    {"--setup", true},    {"--presetup", true},  {"--shortcut", true},  {"--silent", true},
    {"--overwrite", true}, {"--temp-mode", false}, {"--save-path", false},
};

// The longest command name; the installer takes no longer name for a command.
constexpr size_t kLongestCommand = 9;

// Whether a line of at most kLongestCommand bytes (no '=') could name a command on some
// installer: the one for Windows compares names as its system does, which ignores characters
// such as the soft hyphen, so only the line's ASCII letters are looked at, and a line with any
// other byte above ASCII counts as a command.
bool MayNameCommand(const std::string& line) {
  static const char* const kNames[] = {"delete", "text",     "title",   "path",    "silent",
                                       "overwrite", "setup", "tempmode", "license", "presetup",
                                       "extsign", "shortcut", "savepath"};
  std::string letters;
  for (unsigned char c : line) {
    if (c >= 0x80) return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') letters += static_cast<char>(c | 0x20);
  }
  for (const char* name : kNames)
    if (letters == name) return true;
  return false;
}

// A text line that an installer could read as a command in some pass (every line of a block
// is also read as an ordinary line), or as the end of its block. Decided without the build
// machine's name comparison, which need not be the target's: every line holding '=' counts,
// and a short line that could spell a command name.
bool ActsInScript(const std::string& line) {
  if (line.empty()) return false;
  if (line[0] == '}' || line[0] == '{') return true;
  if (line.find('=') != std::string::npos) return true;
  return line.size() <= kLongestCommand && MayNameCommand(line);
}

void AppendBlock(const std::string& text, std::string& script) {
  script += "{\r\n";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (ActsInScript(line)) line.insert(0, " ");
    script += line + "\r\n";
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
      ++start;
  }
  script += "}\r\n";
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
  ByteVector bytes;
  if (!ReadWholeFile(path.c_str(), bytes)) {
    error = "cannot read " + path;
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  if (text.find('\0') != std::string::npos) {
    error = path + " is not a text file (it holds a zero byte)";
    return false;
  }
  return true;
}

}  // namespace

bool ScriptOptions::Any() const {
  return !title.empty() || !textFile.empty() || !licenseFile.empty() || !path.empty() ||
         !setup.empty() || !presetup.empty() || !shortcuts.empty() || silent >= 0 ||
         overwrite >= 0 || tempMode || savePath;
}

std::vector<ScriptOptionName> ScriptOptionNames() {
  return std::vector<ScriptOptionName>(std::begin(kOptions), std::end(kOptions));
}

bool IsScriptOption(const std::string& name, bool* takesValue) {
  for (const ScriptOptionName& o : kOptions) {
    if (name != o.name) continue;
    if (takesValue != nullptr) *takesValue = o.takesValue;
    return true;
  }
  return false;
}

bool SetScriptOption(ScriptOptions& options, const std::string& name, const char* value,
                     std::string& error) {
  error.clear();
  bool takesValue = false;
  if (!IsScriptOption(name, &takesValue)) return false;
  std::string v = takesValue ? value : "";
  if (v.find_first_of("\r\n") != std::string::npos) {
    error = name + " takes one line: its value holds a line break";
    return false;
  }
  auto digit = [&](int highest, int& out) {
    if (v.size() != 1 || v[0] < '0' || v[0] > '0' + highest) {
      error = name + " takes a digit from 0 to " + std::to_string(highest);
      return false;
    }
    out = v[0] - '0';
    return true;
  };
  if (name == "--title") options.title = v;
  else if (name == "--text") options.textFile = v;
  else if (name == "--license") options.licenseFile = v;
  else if (name == "--path") options.path = v;
  else if (name == "--setup") options.setup.push_back(v);
  else if (name == "--presetup") options.presetup.push_back(v);
  else if (name == "--shortcut") options.shortcuts.push_back(v);
  else if (name == "--silent") return digit(9, options.silent);
  else if (name == "--overwrite") return digit(2, options.overwrite);
  else if (name == "--temp-mode") options.tempMode = true;
  else if (name == "--save-path") options.savePath = true;
  return true;
}

void AppendScriptLines(const ScriptOptions& options, const std::string& text,
                       const std::string& licence, std::string& script) {
  if (!script.empty() && script.back() != '\n') script += "\r\n";
  script += ";Written by vop a from its options\r\n";
  auto line = [&](const char* command, const std::string& value) {
    script += command;
    script += '=';
    script += value;
    script += "\r\n";
  };
  if (options.savePath) script += "SavePath\r\n";
  if (!options.title.empty()) line("Title", options.title);
  if (!options.path.empty()) line("Path", options.path);
  if (options.silent >= 0) line("Silent", std::to_string(options.silent));
  if (options.overwrite >= 0) line("Overwrite", std::to_string(options.overwrite));
  if (options.tempMode) script += "TempMode\r\n";
  for (const std::string& p : options.presetup) line("Presetup", p);
  for (const std::string& s : options.setup) line("Setup", s);
  for (const std::string& s : options.shortcuts) line("Shortcut", s);
  // The blocks come last, so that no command line of ours is read as block text.
  if (!options.textFile.empty()) {
    script += "Text\r\n";
    AppendBlock(text, script);
  }
  if (!options.licenseFile.empty()) {
    script += "License=\r\n";
    AppendBlock(licence, script);
  }
}

bool AppendScript(const ScriptOptions& options, std::string& script, std::string& error) {
  std::string text, licence;
  if (!options.textFile.empty() && !ReadText(options.textFile, text, error)) return false;
  if (!options.licenseFile.empty() && !ReadText(options.licenseFile, licence, error)) return false;
  AppendScriptLines(options, text, licence, script);
  return true;
}
