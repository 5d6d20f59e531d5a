// RunScript: one walk over the script per pass.
//
// Work stays bounded whatever the script holds: a value is expanded only when its command acts
// in the pass; Path and License, where the last occurrence wins, are resolved once after the
// walk; text blocks read for Text share one budget of raw bytes per pass, and the collected
// text stops growing at 4 MiB (what the start window's text pane holds).
#include "driver/script_executor.h"

#include <cstring>

#include "driver/script_syntax.h"
#include "driver/setup_actions.h"
#include "driver/sfx_settings.h"
#include "platform/environment.h"
#include "platform/heap.h"
#include "report/user_interface.h"

namespace {

constexpr size_t kDisplayTextLimit = 4 << 20;
constexpr size_t kBlockScanBudget = 16 << 20;

// The pass a command acts in; -1 for every pass, -2 for none.
int CommandPass(ScriptCommand command) {
  switch (command) {
    case kCmdDelete: return kDeletePass;
    case kCmdText:
    case kCmdTitle:
    case kCmdPath: return kDisplayPass;
    case kCmdSilent:
    case kCmdOverwrite: return -1;
    case kCmdSetup: return kSetupPass;
    case kCmdTempMode: return -3;  // kEarlyPass and kTempFolderPass
    case kCmdLicense: return kLicencePass;
    case kCmdPresetup: return kPreSetupPass;
    case kCmdShortcut: return kShortcutPass;
    case kCmdSavePath: return kEarlyPass;
    default: return -2;
  }
}

bool ActsIn(ScriptCommand command, ScriptPass pass) {
  int when = CommandPass(command);
  if (when == -1) return true;
  if (when == -3) return pass == kEarlyPass || pass == kTempFolderPass;
  return when == pass;
}

// Appends text to displayText, "<br>" first when there is text already.
void AddDisplayText(const char* text, size_t length) {
  SfxSettings& settings = CurrentSettings();
  size_t used = settings.displayLength;
  bool separator = settings.displayText != nullptr;
  size_t room = kDisplayTextLimit - used;
  if (separator) {
    if (room < 4) return;
    room -= 4;
  }
  if (length > room) length = room;
  size_t total = used + (separator ? 4 : 0) + length;
  // Room for the next "<br>" and the terminator.
  char* grown = static_cast<char*>(HeapReallocate(settings.displayText, total + 5));
  if (separator) std::memcpy(grown + used, "<br>", 4);
  std::memcpy(grown + total - length, text, length);
  grown[total] = 0;
  settings.displayText = grown;
  settings.displayLength = total;
}

void ApplySilent(const char* value) {
  SfxSettings& settings = CurrentSettings();
  if (settings.silentMode == 1) return;
  settings.silentMode = value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : 2;
}

void ApplyOverwrite(const char* value) {
  SfxSettings& settings = CurrentSettings();
  switch (value[0]) {
    case 0:
    case '1':
      settings.replaceAll = true;
      settings.skipAll = false;
      break;
    case '0':
      settings.replaceAll = settings.skipAll = false;
      break;
    case '2':
      settings.skipAll = true;
      settings.replaceAll = false;
      break;
    default:
      break;
  }
}

void ApplyPath(const char* value) {
  SfxSettings& settings = CurrentSettings();
  char result[1024];
  ResolveScriptPath(value, result);
  std::memcpy(settings.scriptPath, result, sizeof result);
  RecallDestination(result);
  bool differs = std::strcmp(result, settings.scriptPath) != 0;
  UI().SetDestinationItems(result, settings.scriptPath, differs ? result : nullptr);
}

// The buffers of one walk, too large for the stack of a small program.
struct Walk {
  char line[kScriptTextSize];
  char value[kScriptTextSize];
  char lastPath[kScriptTextSize];
  ScriptFields fields;
};

}  // namespace

void RunScript(int window, const char* scriptText, ScriptPass pass,
               const DestinationGuard* guard) {
  if (scriptText == nullptr) return;
  SfxSettings& settings = CurrentSettings();
  Walk* walk = static_cast<Walk*>(HeapAllocate(sizeof(Walk)));
  bool pathSeen = false;
  const char* licenceBlock = nullptr;  // the lines after the last License command
  size_t blockBudget = kBlockScanBudget;

  const char* p = scriptText;
  while (*p != 0) {
    p = ReadScriptLine(p, walk->line);
    const char* rawValue;
    bool hasEquals = SplitCommandLine(walk->line, &rawValue);
    ScriptCommand command = LookupCommand(walk->line);
    if (command == kCmdNone || !ActsIn(command, pass)) continue;
    char* value = walk->value;
    ExpandEnvironment(rawValue, value, kScriptTextSize);
    switch (command) {
      case kCmdDelete:
        // Without a destination there is nothing Delete may touch.
        if (guard != nullptr) DeleteMatches(*guard, value);
        break;
      case kCmdText:
        if (settings.displayLength >= kDisplayTextLimit) break;
        if (hasEquals) {
          AddDisplayText(value, std::strlen(value));
        } else {
          size_t length;
          char* block = ReadTextBlock(p, &blockBudget, &length);
          AddDisplayText(block, length);
          HeapRelease(block);
        }
        break;
      case kCmdTitle:
        UI().SetCaption(window, value);
        break;
      case kCmdPath:
        std::memcpy(walk->lastPath, value, kScriptTextSize);
        pathSeen = true;
        break;
      case kCmdSilent:
        ApplySilent(value);
        break;
      case kCmdOverwrite:
        ApplyOverwrite(value);
        break;
      case kCmdSetup:
        RunProgram(value, false);
        break;
      case kCmdTempMode:
        if (pass == kEarlyPass) {
          settings.tempMode = true;
          if (settings.silentMode == 0) settings.silentMode = 2;
        } else {
          PrepareTempFolder(value);
        }
        break;
      case kCmdLicense:
        if (value[0] != 0) UI().SetCaption(window, value);
        licenceBlock = p;
        break;
      case kCmdPresetup:
        RunProgram(value, true);
        break;
      case kCmdShortcut:
        SplitFields(value, &walk->fields);
        MakeShortcut(walk->fields);
        break;
      case kCmdSavePath:
        settings.savePath = true;
        break;
      default:
        break;
    }
  }

  if (pathSeen) ApplyPath(walk->lastPath);
  if (licenceBlock != nullptr) {
    FreeLicenceText();
    size_t budget = kTextBlockLimit * 64, length;
    settings.licenceText = ReadTextBlock(licenceBlock, &budget, &length);
  }
  HeapRelease(walk);
}
