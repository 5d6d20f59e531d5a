// What an installer asks of the desktop around the extraction: starting programs and opening
// documents, the special folders and the shortcut files in them, the user's remembered
// settings, private temporary folders and the removal of folder trees.
//
// Windows uses the shell (ShellExecuteExA, shell links, special folders, the registry under
// HKEY_CURRENT_USER). POSIX has no shell in that sense; its counterparts follow what a user of
// a POSIX desktop expects:
// - programs are started without a shell (argument words split as a Windows command line is,
//   the installer's own arguments handed on as they came); a file that is not executable is a document and opens with xdg-open when there is one;
// - the programs menu and the start menu are the XDG applications folder, the start-up folder
//   is the XDG autostart folder, the desktop is $XDG_DESKTOP_DIR or ~/Desktop; a shortcut is a
//   .desktop file;
// - remembered settings are small files under $XDG_CONFIG_HOME/kelvox-sfx/ (~/.config/...);
// - the Program Files folder is ~/.local/opt.
// Names are the program's '\\'-separated narrow names, as elsewhere in platform/.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- starting programs -------------------------------------------------------------------

enum StartResult : int {
  kStarted = 0,
  kStartFailed = 1,   // the system could not start it (not found, no permission, ...)
  kNoOpener = 2,      // POSIX: a document, and there is no xdg-open to open it
  kNoExecFolder = 3,  // POSIX: a program on a file system mounted noexec, where none may run
};

struct StartedProgram {
  intptr_t process = -1;  // a process handle or id; -1 when there is nothing to wait for
  bool document = false;  // a document was handed to another program to open
};

// Starts file with parameters (a Windows-style command-line text, may be empty) followed by
// the extraCount arguments extra, each passed on unchanged (POSIX; a Windows program takes all
// of its arguments as the one text, so there are none there). verb is null or "Install"
// (Windows .inf files). showErrors lets the shell show its own error message.
StartResult StartProgram(const char* verb, const char* file, const char* parameters,
                         bool showErrors, StartedProgram* started,
                         const char* const* extra = nullptr, int extraCount = 0);
// Waits for the started process to end, dropping one pending window message per 100 ms while
// waiting (Windows) so that the system does not think the program hangs. The process's exit
// status, -1 when unknown, or 256 + the signal number when a signal ended it (POSIX).
int WaitForProgram(const StartedProgram& started);
void CloseProgram(StartedProgram& started);
void SleepMilliseconds(uint32_t milliseconds);
// Whether the run waits for every program it starts: a POSIX console program's children share
// its terminal and would outlive it. Windows waits only where the run needs it.
bool WaitForEveryProgram();

// Splits a Windows-style parameter text into words: blanks and tabs separate, double quotes
// group (and are dropped), two double quotes inside a quoted stretch give one. Returns the
// number of words; words points into storage (size bytes). At most maxWords words are kept.
int SplitArguments(const char* text, char* storage, size_t size, const char** words,
                   int maxWords);

// ---- special folders and shortcuts ---------------------------------------------------------

// Windows folder ids (CSIDL values) the script names.
enum SpecialFolder : int {
  kFolderPrograms = 2,
  kFolderStartup = 7,
  kFolderStartMenu = 11,
  kFolderDesktop = 16,
};

// The folder's path (no trailing separator) in out (size bytes); false when there is none.
bool SpecialFolderPath(int folder, char* out, size_t size);
// What a shortcut file name ends in: ".lnk" on Windows, ".desktop" on POSIX.
const char* ShortcutExtension();
// Writes a shortcut file: target (a full path), arguments, description and icon file (each may
// be null), the working folder = the target's folder. name is what a POSIX desktop shows (the
// shortcut's name without extension); Windows takes it from the file name. True when saved.
bool WriteShortcut(const char* target, const char* linkFile, const char* description,
                   const char* arguments, const char* icon, const char* name);
// Tells the desktop that a folder's contents changed.
void NotifyFolderChanged(const char* folder);

// ---- remembered settings -------------------------------------------------------------------

// A text value of the user's, kept between runs: the registry value name under
// HKEY_CURRENT_USER "Software\Kelvox SFX" on Windows, a file of that name under
// $XDG_CONFIG_HOME/kelvox-sfx/ on POSIX. Failures are silent.
bool SaveUserValue(const char* name, const char* value);
// The value in out (size bytes, terminated); false (out unchanged) when there is none or it
// does not fit.
bool LoadUserValue(const char* name, char* out, size_t size);
// Removes a remembered value (tests clean up with it).
bool DeleteUserValue(const char* name);

// ---- folders -------------------------------------------------------------------------------

// The current folder in the program's name form (no trailing separator except at a root).
bool CurrentFolder(char* out, size_t size);
// The Program Files folder (no trailing separator); false when it cannot be had.
bool ProgramFilesFolder(char* out, size_t size);
// Whether paths of this platform may begin with a drive letter ("C:\...").
bool HasDriveLetters();
// Whether '/' in a command line starts a switch (Windows), rather than separating folders.
bool SlashStartsSwitch();

// Makes a new folder with a name nobody could have taken first: prefix followed by random
// characters, directly in the user's temporary folder, made in one step that fails if the name
// exists (mode 0700 on POSIX). Its full path is put in out (size bytes).
bool MakePrivateTempFolder(const char* prefix, char* out, size_t size);
// Removes a folder with everything in it; links inside are removed, never followed.
bool RemoveFolderTree(const char* folder);
// Asks the system to delete a file at the next restart (Windows NT family); false elsewhere.
bool DeleteAtRestart(const char* name);
