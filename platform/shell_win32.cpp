// The installer's desktop services on Windows: the shell, shell links, the registry.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "platform/paths.h"
#include "platform/random.h"
#include "platform/shell.h"
#include "platform/system.h"

namespace {

// The key under HKEY_CURRENT_USER where SaveUserValue, LoadUserValue and DeleteUserValue keep
// their values.
const char kValueKey[] = "Software\\Kelvox SFX";

// Copies only when the text and its terminator fit: "abc" needs a size of at least 4, and anything
// shorter returns false and writes nothing.
bool CopyOut(const char* text, char* out, size_t size) {
  size_t length = std::strlen(text);
  if (size == 0 || length >= size) return false;
  std::memcpy(out, text, length + 1);
  return true;
}

}  // namespace

// The arguments are all in parameters here (extra is for systems that pass them one by one).
StartResult StartProgram(const char* verb, const char* file, const char* parameters,
                         bool showErrors, StartedProgram* started, const char* const*, int) {
  started->process = -1;
  // Whether the file counts as a document depends on its extension alone: anything but ".exe" is
  // one.
  started->document = !HasExtension(file, "exe");
  SHELLEXECUTEINFOA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS asks for a process handle. DDEWAIT lets a DDE conversation finish before the
  // call returns. CONNECTNETDRV lets a UNC name connect its share.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT;
  if (!showErrors) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file;
  // Empty parameters are passed as null, not as "".
  info.lpParameters = parameters != nullptr && parameters[0] != 0 ? parameters : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return kStartFailed;
  // The shell can hand a file to a program that is already running and give no handle; `process`
  // then stays -1, and WaitForProgram returns -1 at once.
  if (info.hProcess != nullptr) started->process = reinterpret_cast<intptr_t>(info.hProcess);
  return kStarted;
}

// Waits up to 2 seconds for the program to become idle, then polls every 100 ms, taking one
// pending message off this thread's queue each round. It returns the exit code, or -1. The handle
// stays open until CloseProgram.
int WaitForProgram(const StartedProgram& started) {
  if (started.process == -1) return -1;
  HANDLE process = reinterpret_cast<HANDLE>(started.process);
  WaitForInputIdle(process, 2000);
  while (WaitForSingleObject(process, 100) == WAIT_TIMEOUT) {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
  }
  DWORD code;
  if (!GetExitCodeProcess(process, &code)) return -1;
  return static_cast<int>(code);
}

// Setting `process` back to -1 makes a second CloseProgram, or a later WaitForProgram, do nothing.
void CloseProgram(StartedProgram& started) {
  if (started.process != -1) CloseHandle(reinterpret_cast<HANDLE>(started.process));
  started.process = -1;
}

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

// The folder id is a CSIDL value. The item list is freed through the shell allocator, and a path
// that does not fit `out` fails instead of being cut.
bool SpecialFolderPath(int folder, char* out, size_t size) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, folder, &list)) || list == nullptr) return false;
  char path[MAX_PATH];
  bool ok = SHGetPathFromIDListA(list, path) != 0;
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
    allocator->Free(list);
    allocator->Release();
  }
  return ok && CopyOut(path, out, size);
}

const char* ShortcutExtension() { return ".lnk"; }

// The three identifiers the shortcut needs, here rather than from libuuid, whose single object
// holds every identifier of the system and would add 40 KiB to the installer.
namespace {
const CLSID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}  // namespace

// The last parameter goes unused on Windows. OleInitialize is paired with OleUninitialize on every
// way out, and the result is true only when IPersistFile::Save succeeds.
bool WriteShortcut(const char* target, const char* linkFile, const char* description,
                   const char* arguments, const char* icon, const char*) {
  OleInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, kShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    OleUninitialize();
    return false;
  }
  link->SetPath(target);
  link->SetDescription(description != nullptr ? description : "");
  if (icon != nullptr && icon[0] != 0) link->SetIconLocation(icon, 0);
  if (arguments != nullptr && arguments[0] != 0) link->SetArguments(arguments);
  char folder[1024];
  GetFilePath(target, folder);
  size_t length = std::strlen(folder);
  // The folder without its separator, except at a root ("C:\").
  if (length > 0 && IsPathSeparator(folder[length - 1]) &&
      !(length == 3 && folder[1] == ':'))
    folder[length - 1] = 0;
  if (folder[0] != 0) link->SetWorkingDirectory(folder);
  bool saved = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(kPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH];
    // The link file name is converted from the ANSI code page to the wide name that Save requires.
    if (MultiByteToWideChar(CP_ACP, 0, linkFile, -1, wide, MAX_PATH) != 0)
      saved = SUCCEEDED(file->Save(wide, TRUE));
    file->Release();
  }
  link->Release();
  OleUninitialize();
  return saved;
}

void NotifyFolderChanged(const char* folder) {
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATH, folder, nullptr);
}

bool SaveUserValue(const char* name, const char* value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kValueKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                               static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool LoadUserValue(const char* name, char* out, size_t size) {
  HKEY key;
  if (size == 0 ||
      RegOpenKeyExA(HKEY_CURRENT_USER, kValueKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  char buffer[1025];
  DWORD type = 0;
  // One byte is held back so a terminator can always follow the data. A value over 1024 bytes
  // makes the query fail, and so LoadUserValue returns false.
  DWORD bytes = sizeof buffer - 1;
  LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                 &bytes);
  RegCloseKey(key);
  // REG_EXPAND_SZ data is accepted but returned without expansion.
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  buffer[bytes] = 0;  // the stored data need not end with a NUL
  return CopyOut(buffer, out, size);
}

bool DeleteUserValue(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kValueKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return false;
  // Also false when no value of that name exists.
  LONG result = RegDeleteValueA(key, name);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool CurrentFolder(char* out, size_t size) {
  char path[1024];
  DWORD n = GetCurrentDirectoryA(sizeof path, path);
  // GetCurrentDirectoryA returns the size it needs when the buffer is too small, so n >= sizeof
  // path means failure.
  return n != 0 && n < sizeof path && CopyOut(path, out, size);
}

bool ProgramFilesFolder(char* out, size_t size) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  char buffer[1025];
  DWORD type = 0;
  DWORD bytes = sizeof buffer - 1;
  LONG result = RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  buffer[bytes] = 0;
  size_t length = std::strlen(buffer);
  while (length > 3 && IsPathSeparator(buffer[length - 1])) buffer[--length] = 0;
  return CopyOut(buffer, out, size);
}

bool WaitForEveryProgram() { return false; }
bool HasDriveLetters() { return true; }
bool SlashStartsSwitch() { return true; }

// A random number after the prefix, and a folder made only if the name is new: nobody can
// have prepared a folder of that name for us.
bool MakePrivateTempFolder(const char* prefix, char* out, size_t size) {
  char base[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof base, base);
  // GetTempPathA returns the size it needs when the buffer is too small, so a value that large
  // counts as failure.
  if (n == 0 || n >= sizeof base) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t number;
    if (!SystemRandom(&number, sizeof number)) return false;
    char path[1024];
    std::snprintf(path, sizeof path, "%s%s%s%u", base,
                  IsPathSeparator(base[n - 1]) ? "" : "\\", prefix, number);
    if (CreateDirectoryA(path, nullptr)) return CopyOut(path, out, size);
    // Only a name collision leads to another random number; any other error, or 100 collisions in
    // a row, fails.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool RemoveFolderTree(const char* folder) {
  char from[1026];
  size_t length = std::strlen(folder);
  // A 1024-character name uses all 1026 bytes: the name, its NUL and the NUL that ends the list.
  if (length == 0 || length + 2 > sizeof from) return false;
  std::memcpy(from, folder, length);
  from[length] = 0;
  from[length + 1] = 0;  // the list of names ends with a second NUL
  SHFILEOPSTRUCTA operation;
  std::memset(&operation, 0, sizeof operation);
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  // Success needs both a zero return and no aborted step. FOF_SILENT and FOF_NOCONFIRMATION keep
  // the progress window and the prompts away.
  return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

bool DeleteAtRestart(const char* name) {
  // Only on the NT family: MoveFileExA with a null target and DELAY_UNTIL_REBOOT schedules the
  // file to be deleted at the next start.
  return IsNtPlatform() != 0 && MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}
