// File-system calls on Windows: the wide call with the wide name on the NT family when the
// wide name is non-empty, else the ANSI call with the narrow name.
#include <windows.h>

#include <cstring>

#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/file_system_os.h"
#include "platform/system.h"

namespace {

// The wide call is chosen only on the NT family and only when the wide name is non-null and
// non-empty, so a caller without a wide form can pass nullptr or an empty string and the narrow
// name is used instead.
bool UseWide(const WChar* wideName) {
  return IsNtPlatform() && wideName != nullptr && wideName[0] != 0;
}
// Changes only the pointer type so a WChar string can be handed to the W functions; the units
// themselves are passed through unchanged.
const wchar_t* W(const WChar* s) { return reinterpret_cast<const wchar_t*>(s); }

// Joins the two 32-bit halves into one 64-bit count with the high half shifted up 32; for example,
// high 1 and low 5 give 4294967301. Split below reverses it, so Split(Join(ft)) returns ft.
uint64_t Join(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
FILETIME Split(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

// Fills the entry from a wide search result. Only wideName is filled and name is cleared, so a
// caller needing the narrow name must convert it. The copy stops at MAX_PATH units and the last
// unit is forced to 0, so a full-length name still ends terminated. A short name that fails ANSI
// conversion is left empty. Mode, isSpecial and fileId are set to fixed values; isLink is taken
// from the reparse-point attribute.
void CopyWideFound(const WIN32_FIND_DATAW& found, FoundEntry* entry) {
  WideCopyN(entry->wideName, reinterpret_cast<const WChar*>(found.cFileName), MAX_PATH);
  entry->wideName[MAX_PATH - 1] = 0;
  entry->name[0] = 0;
  if (!WideToAnsi(reinterpret_cast<const WChar*>(found.cAlternateFileName), entry->shortName,
                  kNameUnits))
    entry->shortName[0] = 0;
  entry->size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  entry->attributes = found.dwFileAttributes;
  entry->creation = Join(found.ftCreationTime);
  entry->access = Join(found.ftLastAccessTime);
  entry->write = Join(found.ftLastWriteTime);
  entry->mode = 0;
  entry->isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  entry->isSpecial = false;
  entry->fileId = 0;
}

// This is the narrow counterpart of CopyWideFound: it fills name and clears wideName. The short
// name is copied bytewise up to one less than its field's size, then terminated.
void CopyNarrowFound(const WIN32_FIND_DATAA& found, FoundEntry* entry) {
  std::strncpy(entry->name, found.cFileName, MAX_PATH);
  entry->name[MAX_PATH - 1] = 0;
  entry->wideName[0] = 0;
  size_t shortLength = strnlen(found.cAlternateFileName, sizeof found.cAlternateFileName - 1);
  std::memcpy(entry->shortName, found.cAlternateFileName, shortLength);
  entry->shortName[shortLength] = 0;
  entry->size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  entry->attributes = found.dwFileAttributes;
  entry->creation = Join(found.ftCreationTime);
  entry->access = Join(found.ftLastAccessTime);
  entry->write = Join(found.ftLastWriteTime);
  entry->mode = 0;
  entry->isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  entry->isSpecial = false;
  entry->fileId = 0;
}

}  // namespace

// Returns the raw system value, which is INVALID_FILE_ATTRIBUTES when the name cannot be read;
// RemoveLink tests for exactly that value.
uint32_t GetAttributes(const char* name, const WChar* wideName) {
  return UseWide(wideName) ? GetFileAttributesW(W(wideName)) : GetFileAttributesA(name);
}

bool SetAttributesByName(const char* name, const WChar* wideName, uint32_t attributes) {
  if (CrossesLink(name, wideName)) return false;
  return (UseWide(wideName) ? SetFileAttributesW(W(wideName), attributes)
                            : SetFileAttributesA(name, attributes)) != 0;
}

// Always fails here, because permissions are not set through this call on this platform.
bool SetPermissions(const char*, const WChar*, uint32_t) { return false; }

bool DeleteByName(const char* name, const WChar* wideName) {
  // The checked folders are forgotten first, even when the link check then refuses the deletion.
  ForgetCheckedFolders();
  if (CrossesLink(name, wideName)) return false;
  return (UseWide(wideName) ? DeleteFileW(W(wideName)) : DeleteFileA(name)) != 0;
}

// A junction or a folder link is removed as a folder (the link only, not its target's
// contents); a file link as a file.
bool RemoveLink(const char* name, const WChar* wideName) {
  ForgetCheckedFolders();
  // Returns false when the attributes can't be read or the name is not a reparse point, so an
  // ordinary file or folder is never removed through this path.
  uint32_t attributes = GetAttributes(name, wideName);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return (UseWide(wideName) ? RemoveDirectoryW(W(wideName)) : RemoveDirectoryA(name)) != 0;
  return (UseWide(wideName) ? DeleteFileW(W(wideName)) : DeleteFileA(name)) != 0;
}

// When GetFullPathNameA returns 0 it has failed, and when it returns n >= the buffer size the
// buffer was too small. In either case output receives name unchanged. memmove allows output and
// name to overlap, and the move is skipped when they are the same pointer. On success n excludes
// the terminator, so n + 1 bytes are copied.
void MakeFullName(const char* name, char* output) {
  char full[kNameUnits];
  char* namePart = nullptr;
  DWORD n = GetFullPathNameA(name, sizeof full, full, &namePart);
  if (n == 0 || n >= sizeof full) {
    if (output != name) std::memmove(output, name, std::strlen(name) + 1);
    return;
  }
  std::memcpy(output, full, n + 1);
}

// Returns 0 on success, 2 when a part of the path is missing, and 1 for any other failure, such as
// a folder that already exists.
int OsMakeFolder(const char* name, const WChar* wideName) {
  BOOL ok = UseWide(wideName) ? CreateDirectoryW(W(wideName), nullptr)
                              : CreateDirectoryA(name, nullptr);
  if (ok) return 0;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

// The caller's wide flag picks both the call and the entry field that gets filled; OsFindNext
// takes the same flag for the later entries. On failure INVALID_HANDLE_VALUE is still stored, and
// OsFindNext and OsFindClose both treat that value as nothing to do.
bool OsFindFirst(bool wide, const char* mask, const WChar* wideMask, intptr_t* handle,
                 FoundEntry* entry) {
  HANDLE h;
  if (wide) {
    WIN32_FIND_DATAW found;
    h = FindFirstFileW(W(wideMask), &found);
    if (h != INVALID_HANDLE_VALUE) CopyWideFound(found, entry);
  } else {
    WIN32_FIND_DATAA found;
    h = FindFirstFileA(mask, &found);
    if (h != INVALID_HANDLE_VALUE) CopyNarrowFound(found, entry);
  }
  *handle = reinterpret_cast<intptr_t>(h);
  return h != INVALID_HANDLE_VALUE;
}

bool OsFindNext(bool wide, intptr_t handle, FoundEntry* entry) {
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (wide) {
    WIN32_FIND_DATAW found;
    if (!FindNextFileW(h, &found)) return false;
    CopyWideFound(found, entry);
  } else {
    WIN32_FIND_DATAA found;
    if (!FindNextFileA(h, &found)) return false;
    CopyNarrowFound(found, entry);
  }
  return true;
}

void OsFindClose(intptr_t handle) {
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

bool OsSetFolderFileTimes(const char* name, const uint64_t* creation, const uint64_t* access,
                          const uint64_t* modification) {
  // Backup semantics let a folder be opened, and the reparse-point flag makes the link itself
  // receive the times rather than its target.
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME c, a, m;
  if (creation) c = Split(*creation);
  if (access) a = Split(*access);
  if (modification) m = Split(*modification);
  // A null pointer is passed for each time the caller omitted, so SetFileTime leaves that time
  // unchanged; each FILETIME is filled only when it is passed.
  BOOL ok = SetFileTime(h, creation ? &c : nullptr, access ? &a : nullptr,
                        modification ? &m : nullptr);
  CloseHandle(h);
  return ok != 0;
}

bool RenameFile(const char* from, const char* to) {
  ForgetCheckedFolders();
  // Only narrow names are used, and both the source and the destination are checked for links.
  if (CrossesLink(from, nullptr) || CrossesLink(to, nullptr)) return false;
  return MoveFileA(from, to) != 0;
}

bool SetCurrentFolder(const char* folder) {
  ForgetCheckedFolders();
  return SetCurrentDirectoryA(folder) != 0;
}

// Does nothing on this platform.
void MakeExecutable(const char*) {}
