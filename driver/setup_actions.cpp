// The script's actions around the extraction, in the order of steps the rest of the run relies
// on; the system work is platform/shell.h's.
#include "driver/setup_actions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "driver/copy_cut.h"
#include "driver/destination_guard.h"
#include "driver/script_syntax.h"
#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"
#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/heap.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "report/display_text.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "report/user_interface.h"

namespace {

const char kTempPrefix[] = "VopSFX";

// Appends text to out (a terminated string in size bytes), cut to fit.
void AppendCut(char* out, size_t size, const char* text) {
  size_t used = std::strlen(out);
  if (used < size) CopyCut(out + used, size - used, text);
}

bool EndsWithSeparator(const char* path) {
  size_t length = std::strlen(path);
  return length > 0 && IsPathSeparator(static_cast<unsigned char>(path[length - 1]));
}

bool BeginsWithTempPrefix(const char* name) {
  return CompareNoCaseN(name, kTempPrefix, sizeof kTempPrefix - 1) == 0;
}

// The first Setup program that did not end with 0 gives the run's Setup status.
void NoteSetupEnd(bool isPresetup, int status) {
  SfxRun& run = CurrentRun();
  if (!isPresetup && run.setupStatus == 0) run.setupStatus = status;
}

void ReportNoExecFolder(const char* program, bool isPresetup) {
  char shown[kScriptTextSize];
  ShownPath(program, shown, sizeof shown);
  char line[kScriptTextSize + 300];
  std::snprintf(line, sizeof line,
                "Cannot start %.1000s: its folder is on a file system mounted noexec, where no "
                "program may run.\n%s",
                shown,
                CurrentSettings().tempMode
                    ? "Set TMPDIR to a folder on another file system, or give the installer "
                      "its destination with --target DIR."
                    : "Install into a folder on another file system.");
  UI().LogErrorLine(line);
  NoteSetupEnd(isPresetup, kExitOpen);
}

}  // namespace

// ---- programs --------------------------------------------------------------------------------

void SplitProgramCommand(char* command, char* program, const char** parameters,
                         bool slashStartsSwitch) {
  const char* start = command[0] == '"' ? command + 1 : command;
  const char* end = nullptr;
  *parameters = "";
  char* p = command;
  while (*p != 0) {
    if (*p == '"') {
      char* closing = FindChar(p + 1, '"');
      if (closing == nullptr) break;  // the whole rest is the program
      *closing = ' ';
      p = closing;
      continue;
    }
    if (*p == ' ') {
      *p = 0;
      end = p;
      *parameters = p + 1;
      break;
    }
    char* next = NextChar(p);
    if (slashStartsSwitch && *next == '/') {
      end = next;
      *parameters = next;
      break;
    }
    p = next;
  }
  if (end == nullptr) end = start + std::strlen(start);
  if (end < start) end = start;
  size_t length = static_cast<size_t>(end - start);
  if (length >= kScriptTextSize) length = kScriptTextSize - 1;
  std::memmove(program, start, length);
  program[length] = 0;
}

void RunProgram(char* command, bool isPresetup) {
  const SfxRun& run = CurrentRun();
  const char* tail = run.commandTail;
  if (tail[0] != 0) {
    if (tail[0] != ' ') AppendCut(command, kScriptTextSize, " ");
    AppendCut(command, kScriptTextSize, tail);
  }
  char program[kScriptTextSize];
  const char* parameters;
  SplitProgramCommand(command, program, &parameters, SlashStartsSwitch());
  const char* verb = HasExtension(program, "inf") ? "Install" : nullptr;
  bool exists = program[0] != 0 && FileExists(program);
  if (exists) {
    char full[kNameUnits];
    MakeFullName(program, full);
    CopyCut(program, sizeof program, full);
  }
  if (isPresetup && !exists) {
    char withExe[kScriptTextSize + 4];
    std::snprintf(withExe, sizeof withExe, "%s.exe", program);
    if (!FileExists(withExe)) return;
  }
  StartedProgram started;
  StartResult result =
      StartProgram(verb, program, parameters, false, &started, run.tailWords, run.tailCount);
  if (result == kNoExecFolder) {
    // Said with what to do about it: a hardened machine often mounts its temporary folder so.
    ReportNoExecFolder(program, isPresetup);
    return;
  }
  if (result != kStarted) {
    // Once more with the shell's own error display, the program text being the whole
    // command buffer as it now stands.
    CopyCut(program, sizeof program, command);
    if (StartProgram(verb, program, parameters, true, &started, run.tailWords, run.tailCount) !=
        kStarted) {
      NoteSetupEnd(isPresetup, kExitOpen);
      return;
    }
  }
  const SfxSettings& settings = CurrentSettings();
  if (settings.tempMode || isPresetup || WaitForEveryProgram()) {
    int status = WaitForProgram(started);
    if (!isPresetup && status != -1) {
      NoteSetupEnd(false, status > 255 ? 128 + status - 256 : status);
      char shown[kScriptTextSize];
      ShownPath(program, shown, sizeof shown);
      char line[1200];
      if (status > 255)
        std::snprintf(line, sizeof line, "%.1000s was ended by signal %d", shown, status - 256);
      else
        std::snprintf(line, sizeof line, "%.1000s ended with exit code %d", shown, status);
      if (status != 0 || !settings.quietOutput) UI().LogLine(line);
    }
  }
  CloseProgram(started);
  // The program the desktop started for a document needs time to open it (and, in TempMode,
  // before the folder holding it goes).
  if (started.document)
    SleepMilliseconds(isPresetup ? 200 : settings.tempMode ? 7000 : 1000);
}

// ---- Delete ----------------------------------------------------------------------------------

bool IsRootFolder(const char* folder) {
  size_t length = std::strlen(folder);
  if (length < 4) return true;
  char root[kNameUnits];
  GetPathRoot(folder, root);
  return std::strlen(root) + (EndsWithSeparator(root) ? 0 : 1) >= length;
}

void DeleteMatches(const DestinationGuard& guard, const char* value) {
  // A value that leaves the destination (a "..", a root, a drive, a device) matches nothing.
  if (!guard.AdmitsName(value)) return;
  char folder[kNameUnits];
  if (!CurrentFolder(folder, sizeof folder)) return;
  // In a drive or share root, a wildcard that reaches a folder stops the command: it would
  // otherwise empty the whole drive.
  bool atRoot = IsRootFolder(folder);
  bool wildcard = std::strpbrk(value, "*?") != nullptr;

  // The mask stays relative to the destination, so that the found names are checked for links
  // on their way.
  FindFile find;
  find.SetMask(value);
  FindData found;
  while (find.Next(&found)) {
    if (!guard.AdmitsFound(found.name, found.wideName)) continue;
    // A link goes itself; what it leads to is not the installer's.
    if (found.isLink) {
      RemoveLink(found.name, found.wideName);
      continue;
    }
    SetAttributesByName(found.name, found.wideName, 0);
    if (found.isFolder && IsNtPlatform() != 4) {
      if (atRoot && wildcard) return;
      char full[kNameUnits];
      MakeFullName(found.name, full);
      RemoveFolderTree(full);
    }
    if (GetAttributes(found.name, found.wideName) == kInvalidAttributes ||
        DeleteByName(found.name, found.wideName))
      continue;
    // In use: out of the way under a free name, deleted at the next restart.
    for (int i = 0; i < 100000; ++i) {
      char renamed[kNameUnits + 16];
      std::snprintf(renamed, sizeof renamed, "%s.%d.tmp", found.name, i);
      if (std::strlen(renamed) >= kNameUnits) break;
      if (GetAttributes(renamed) != kInvalidAttributes) continue;
      if (RenameFile(found.name, renamed) && IsNtPlatform() != 0) {
        char full[kNameUnits];
        MakeFullName(renamed, full);
        DeleteAtRestart(full);
      }
      break;
    }
  }
}

// ---- Shortcut --------------------------------------------------------------------------------

void SplitShortcutTarget(const char* field, char* target, char* arguments) {
  arguments[0] = 0;
  if (field[0] == '"') {
    const char* closing = FindChar(field + 1, '"');
    if (closing == nullptr) {
      CopyCut(target, kScriptTextSize, field + 1);
      return;
    }
    size_t length = static_cast<size_t>(closing - field - 1);
    std::memcpy(target, field + 1, length);
    target[length] = 0;
    CopyCut(arguments, kScriptTextSize, closing + 1);
    return;
  }
  CopyCut(target, kScriptTextSize, field);
  if (FileExists(field)) return;
  // The last cut whose part before names something that exists.
  size_t cut = 0;
  char part[kScriptTextSize];
  for (size_t i = 1; field[i] != 0; ++i) {
    if (field[i] != ' ' && field[i] != '/') continue;
    std::memcpy(part, field, i);
    part[i] = 0;
    if (FileExists(part)) cut = i;
  }
  if (cut == 0) return;
  // A name never ends in a blank (Windows finds "tool " as "tool"): the target does not either.
  size_t end = cut;
  while (end > 0 && target[end - 1] == ' ') --end;
  target[end] = 0;
  const char* rest = field + cut;
  if (*rest == ' ') {
    while (*rest == ' ') ++rest;
  }
  CopyCut(arguments, kScriptTextSize, rest);
}

void MakeShortcut(const ScriptFields& fields) {
  const char* where = fields.field[0];
  int folderId;
  switch (std::toupper(static_cast<unsigned char>(where[0]))) {
    case 'P': folderId = kFolderPrograms; break;
    case 'S': folderId = kFolderStartMenu; break;
    case 'T': folderId = kFolderStartup; break;
    default: folderId = kFolderDesktop; break;
  }
  char target[kScriptTextSize], arguments[kScriptTextSize];
  SplitShortcutTarget(fields.field[1], target, arguments);
  char fullTarget[kNameUnits];
  if (std::strlen(target) >= kNameUnits) return;
  MakeFullName(target, fullTarget);

  // The sub-folder stays below the special folder.
  if (fields.field[2][0] != 0 && !DestinationGuard::StaysBelow(fields.field[2])) return;
  char folder[kNameUnits];
  if (!SpecialFolderPath(folderId, folder, sizeof folder)) return;
  if (!EndsWithSeparator(folder)) AppendCut(folder, sizeof folder, "\\");
  if (fields.field[2][0] != 0) {
    AppendCut(folder, sizeof folder, fields.field[2]);
    AppendCut(folder, sizeof folder, "\\");
  }
  const char* name = PointToName(fields.field[4][0] != 0 ? fields.field[4] : fields.field[1]);
  char link[kNameUnits];
  const char* extension = ShortcutExtension();
  size_t extensionLength = std::strlen(extension);
  int n = std::snprintf(link, sizeof link, "%s%s", folder, name);
  if (n < 0 || static_cast<size_t>(n) + extensionLength >= sizeof link) return;
  size_t linkLength = static_cast<size_t>(n);
  bool hasExtension = linkLength >= extensionLength &&
                      CompareNoCase(link + linkLength - extensionLength, extension) == 0;
  if (!hasExtension) std::strcat(link, extension);
  // The name the desktop shows: the file name without its extension.
  char shown[kNameUnits];
  CopyCut(shown, sizeof shown, PointToName(link));
  shown[std::strlen(shown) - extensionLength] = 0;
  CreatePath(link, nullptr, true);

  const char* icon = fields.field[5];
  char fullIcon[kNameUnits];
  if (icon[0] != 0 && std::strlen(icon) < kNameUnits && FileExists(icon)) {
    MakeFullName(icon, fullIcon);
    icon = fullIcon;
  }
  WriteShortcut(fullTarget, link, fields.field[3], arguments[0] != 0 ? arguments : nullptr,
                icon[0] != 0 ? icon : nullptr, shown);
  NotifyFolderChanged(folder);
}

// ---- the destination -------------------------------------------------------------------------

void ResolveScriptPath(const char* value, char* out) {
  const char* v = value[0] == '"' ? value + 1 : value;
  bool relative = v[0] == '.' && (v[1] == '\\' || (!HasDriveLetters() && v[1] == '/'));
  bool absolute = v[0] == '\\' || (HasDriveLetters() ? v[0] != 0 && v[1] == ':' : v[0] == '/');
  if (relative) {
    CopyCut(out, kNameUnits, v + 2);
  } else if (absolute) {
    CopyCut(out, kNameUnits, v);
  } else {
    // A drive letter where there are none names a Windows folder: it goes under the Program
    // Files folder with the rest of its path.
    if (!HasDriveLetters() && v[0] != 0 && v[1] == ':') {
      v += 2;
      while (IsPathSeparator(static_cast<unsigned char>(*v))) ++v;
    }
    char programs[kNameUnits];
    if (ProgramFilesFolder(programs, sizeof programs)) {
      CopyCut(out, kNameUnits, programs);
      if (!EndsWithSeparator(out)) AppendCut(out, kNameUnits, "\\");
      AppendCut(out, kNameUnits, v);
    } else {
      CopyCut(out, kNameUnits, v);
    }
  }
  size_t length = std::strlen(out);
  if (length > 0 && out[length - 1] == '"') out[length - 1] = 0;
}

void DestinationValueName(const char* scriptPath, char* out, size_t size) {
  CopyCut(out, size, scriptPath);
  for (char* p = out; *p != 0; ++p)
    if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
}

void SaveDestination(const char* destination) {
  const SfxSettings& settings = CurrentSettings();
  if (!settings.savePath || settings.scriptPath[0] == 0) return;
  char name[kNameUnits];
  DestinationValueName(settings.scriptPath, name, sizeof name);
  // Kept as people of this system write paths; either separator reads back.
  char value[kNameUnits];
  CopyCut(value, sizeof value, destination);
  for (char* p = value; *p != 0; ++p)
    if (IsPathSeparator(static_cast<unsigned char>(*p))) *p = kShownSeparator;
  SaveUserValue(name, value);
}

void RecallDestination(char* path) {
  if (!CurrentSettings().savePath) return;
  char name[kNameUnits];
  DestinationValueName(path, name, sizeof name);
  LoadUserValue(name, path, kNameUnits);
}

// ---- the temporary folder --------------------------------------------------------------------

void PrepareTempFolder(const char* value) {
  SfxSettings& settings = CurrentSettings();
  if (settings.tempDeclined || !UI().IsRunActive()) return;
  if (value[0] != 0 && !settings.silentFromCommandLine) {
    ScriptFields* fields = static_cast<ScriptFields*>(HeapAllocate(sizeof(ScriptFields)));
    char* text = fields->field[0];
    char* title = fields->field[1];
    title[0] = 0;
    const char* at = std::strchr(value, '@');
    if (std::strchr(value, ',') == nullptr && at != nullptr) {
      size_t length = static_cast<size_t>(at - value);
      std::memcpy(text, value, length);
      text[length] = 0;
      CopyCut(title, kScriptTextSize, at + 1);
    }
    if (title[0] == 0) SplitFields(value, fields);
    // "\\" and "\n" in the question.
    char* out = text;
    for (const char* p = text; *p != 0; ++p) {
      if (p[0] == '\\' && (p[1] == '\\' || p[1] == 'n')) {
        *out++ = p[1] == 'n' ? '\n' : '\\';
        ++p;
      } else {
        *out++ = *p;
      }
    }
    *out = 0;
    bool yes = UI().AskYesNo(text, title);
    HeapRelease(fields);
    if (!yes) {
      settings.tempDeclined = true;
      UI().RequestCancel();
      return;
    }
  }
  if (settings.fixedDestination) return;
  if (settings.tempFolder[0] == 0 &&
      !MakePrivateTempFolder(kTempPrefix, settings.tempFolder, sizeof settings.tempFolder)) {
    settings.tempFolder[0] = 0;
    Errors().Report(kExitCreate, kMsgCannotCreateFolder, kTempPrefix);
    UI().RequestCancel();
    return;
  }
  UI().SetDestinationItems(settings.tempFolder, settings.tempFolder, nullptr);
}

void RemoveTempFolder() {
  SfxSettings& settings = CurrentSettings();
  if (settings.tempDeclined || settings.tempFolder[0] == 0) return;
  if (!BeginsWithTempPrefix(PointToName(settings.tempFolder))) return;
  // Out of the folder first, so that it is not in use.
  char current[kNameUnits];
  size_t length = std::strlen(settings.tempFolder);
  if (CurrentFolder(current, sizeof current) &&
      std::strncmp(current, settings.tempFolder, length) == 0 &&
      (current[length] == 0 || IsPathSeparator(static_cast<unsigned char>(current[length])))) {
    char parent[kNameUnits];
    std::memcpy(parent, settings.tempFolder, length + 1);
    RemoveNameFromPath(parent);
    SetCurrentFolder(parent);
  }
  // A program that has just ended may hold its current folder a moment longer (Wine keeps it
  // for a few hundred milliseconds, a virus scanner a file in it): a few more tries.
  for (int attempt = 0; attempt < 30; ++attempt) {
    if (RemoveFolderTree(settings.tempFolder) ||
        GetAttributes(settings.tempFolder) == kInvalidAttributes)
      break;
    SleepMilliseconds(100);
  }
  settings.tempFolder[0] = 0;
}
