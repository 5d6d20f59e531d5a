// What the install script does around the extraction: start programs (Presetup=, Setup=),
// delete old files (Delete=), write shortcuts (Shortcut=), resolve and remember the
// destination (Path=, SavePath) and make and remove the temporary folder (TempMode). The
// order of steps is the same on every platform; the system work is platform/shell.h's.
#pragma once
#include <cstddef>

class DestinationGuard;
struct ScriptFields;

// Starts the command (a kScriptTextSize buffer, changed in place) with the command-line tail
// appended (as text, or as arguments of their own after the command's words). A Presetup program is waited for and skipped when its file does not exist.
void RunProgram(char* command, bool isPresetup);
// Splits command (changed in place) into program (kScriptTextSize bytes) and parameters (a
// pointer into command). slashStartsSwitch: a '/' after a character ends the program (Windows).
void SplitProgramCommand(char* command, char* program, const char** parameters,
                         bool slashStartsSwitch);

// Deletes what matches value in the current folder (the destination), as far as the guard
// admits: nothing outside it, nothing through a link.
void DeleteMatches(const DestinationGuard& guard, const char* value);
// Whether folder is a drive or share root, where Delete stops at a folder a wildcard reaches.
bool IsRootFolder(const char* folder);

// Writes the shortcut the six fields of a Shortcut command describe.
void MakeShortcut(const ScriptFields& fields);
// Splits the second field into target (kScriptTextSize) and arguments (kScriptTextSize),
// cutting where the part before names something that exists in the current folder.
void SplitShortcutTarget(const char* field, char* target, char* arguments);

// The destination a Path= value names (out: 1024 bytes).
void ResolveScriptPath(const char* value, char* out);
// The remembered value's name for a script path: ':', '\\' and '/' become '%'.
void DestinationValueName(const char* scriptPath, char* out, size_t size);
// With SavePath: remembers destination (an absolute name) under the name of scriptPath.
void SaveDestination(const char* destination);
// With SavePath: replaces path (1024 bytes) by the destination remembered under its name.
void RecallDestination(char* path);

// TempMode in kTempFolderPass: asks the question value holds (unless the silent switch was
// given), then makes the temporary folder and offers it as the destination (not when the
// installer was given its destination).
void PrepareTempFolder(const char* value);
// Removes the temporary folder this run made (not after the question was answered No, and
// only a folder whose name begins with "VopSFX"), leaving it first if it is current.
void RemoveTempFolder();
