// File-system calls on POSIX. Names go to the system through ToSystemPath ('\\' -> '/') and
// come back through FromSystemPath ('/' -> '\\').
//
// Attributes: only two Windows attribute bits have a meaning here. FILE_ATTRIBUTE_READONLY (1)
// is "no write permission for the owner"; setting it on a file removes every write bit, clearing
// it gives the owner write permission. On a folder it is not applied: Windows does not stop
// files being made in a read-only folder, and a folder made unwritable here before its contents
// are extracted would refuse them all. FILE_ATTRIBUTE_DIRECTORY (0x10) is reported for folders. Other
// bits are neither reported nor applied. There are no 8.3 short names; a search reports the
// modification time also as the creation time (POSIX keeps none).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/file_system_os.h"
#include "platform/file_time_posix.h"
#include "platform/heap.h"
#include "platform/paths.h"
#include "platform/system_path_posix.h"
#include "platform/wildcard.h"

namespace {

uint32_t AttributesOf(const struct stat& st) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttributeDirectory;
  if (S_ISLNK(st.st_mode)) return kAttributeLink;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
  return attributes;
}

// Windows wildcard match of one name, "*.*" matching anything. Case-sensitive, as the file
// system is.
bool MatchesMask(const char* mask, const char* name) {
  return std::strcmp(mask, "*.*") == 0 || MatchesWildcard(name, mask, LetterCase::kExact);
}

// A folder being searched, with the name part of the mask.
struct Search {
  DIR* dir;
  char folder[kSystemPathBytes];  // with a trailing '/', or empty for the current folder
  char pattern[kSystemPathBytes];
};

bool FillEntry(const char* folder, const char* name, FoundEntry* entry) {
  char path[kSystemPathBytes];
  size_t folderLength = std::strlen(folder), nameLength = std::strlen(name);
  if (folderLength + nameLength >= sizeof path) return false;
  std::memcpy(path, folder, folderLength);
  std::memcpy(path + folderLength, name, nameLength + 1);
  struct stat st, own;
  if (lstat(path, &own) != 0) return false;
  bool leadsNowhere = stat(path, &st) != 0;
  if (leadsNowhere) st = own;
  entry->isLink = S_ISLNK(own.st_mode);
  entry->isSpecial = leadsNowhere || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
  entry->mode = static_cast<uint32_t>(st.st_mode);
  entry->fileId = (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
  std::strncpy(entry->name, name, kNameUnits - 1);
  entry->name[kNameUnits - 1] = 0;
  if (!AnsiToWide(entry->name, entry->wideName, kNameUnits)) entry->wideName[0] = 0;
  entry->wideName[kNameUnits - 1] = 0;
  entry->shortName[0] = 0;
  entry->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  entry->attributes = AttributesOf(st);
  entry->write = ToFileTime(st.st_mtim);
  entry->access = ToFileTime(st.st_atim);
  entry->creation = entry->write;
  return true;
}

bool ReadMatch(Search* search, FoundEntry* entry) {
  for (;;) {
    errno = 0;
    dirent* d = readdir(search->dir);
    if (d == nullptr) return false;
    if (!MatchesMask(search->pattern, d->d_name)) continue;
    if (FillEntry(search->folder, d->d_name, entry)) return true;
  }
}

}  // namespace

// The name itself: a symbolic link is reported as a link, whatever it points to.
uint32_t GetAttributes(const char* name, const WChar* wideName) {
  char path[kSystemPathBytes];
  struct stat st;
  if (!ToSystemPath(name, wideName, path, sizeof path) || path[0] == 0) return kInvalidAttributes;
  if (lstat(path, &st) != 0) return kInvalidAttributes;
  return AttributesOf(st);
}

// A link's mode is never changed: chmod would change what it points to.
bool SetAttributesByName(const char* name, const WChar* wideName, uint32_t attributes) {
  char path[kSystemPathBytes];
  struct stat st;
  if (CrossesLink(name, wideName) || !ToSystemPath(name, wideName, path, sizeof path) ||
      lstat(path, &st) != 0 || S_ISLNK(st.st_mode))
    return false;
  mode_t mode = st.st_mode & 07777;
  if ((attributes & kAttributeReadOnly) && !S_ISDIR(st.st_mode))
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return mode == (st.st_mode & 07777) || chmod(path, mode) == 0;
}

bool SetPermissions(const char* name, const WChar* wideName, uint32_t mode) {
  char path[kSystemPathBytes];
  struct stat st;
  if (CrossesLink(name, wideName) || !ToSystemPath(name, wideName, path, sizeof path) ||
      lstat(path, &st) != 0 || S_ISLNK(st.st_mode))
    return false;
  // umask can only be read by setting it; set it straight back.
  mode_t mask = umask(022);
  umask(mask);
  mode_t wanted = static_cast<mode_t>(mode & 0777) & ~mask;
  return wanted == (st.st_mode & 07777) || chmod(path, wanted) == 0;
}

bool DeleteByName(const char* name, const WChar* wideName) {
  ForgetCheckedFolders();
  char path[kSystemPathBytes];
  if (CrossesLink(name, wideName) || !ToSystemPath(name, wideName, path, sizeof path))
    return false;
  // Windows refuses to delete a read-only file, and DeleteFile never removes a folder.
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    errno = EACCES;
    return false;
  }
  return unlink(path) == 0;
}

// Like GetFullPathName: relative names are joined to the current folder, and "." and ".."
// components are resolved; the name need not exist.
void MakeFullName(const char* name, char* output) {
  char joined[kSystemPathBytes];
  size_t nameLength = std::strlen(name);
  bool absolute = IsPathSeparator(static_cast<unsigned char>(name[0]));
  size_t at = 0;
  if (!absolute) {
    if (getcwd(joined, sizeof joined) == nullptr) {
      if (output != name) std::memmove(output, name, nameLength + 1);
      return;
    }
    FromSystemPath(joined);
    at = std::strlen(joined);
    if (at == 0 || joined[at - 1] != '\\') joined[at++] = '\\';
  }
  if (at + nameLength >= sizeof joined) {
    if (output != name) std::memmove(output, name, nameLength + 1);
    return;
  }
  std::memcpy(joined + at, name, nameLength + 1);
  // Rebuild component by component.
  char result[kSystemPathBytes];
  size_t out = 0;
  const char* p = joined;
  while (*p != 0) {
    while (IsPathSeparator(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p != 0 && !IsPathSeparator(static_cast<unsigned char>(*p))) ++p;
    size_t length = static_cast<size_t>(p - start);
    if (length == 0 || (length == 1 && start[0] == '.')) continue;
    if (length == 2 && start[0] == '.' && start[1] == '.') {
      while (out > 0 && result[out - 1] != '\\') --out;
      if (out > 0) --out;
      continue;
    }
    result[out++] = '\\';
    std::memcpy(result + out, start, length);
    out += length;
  }
  if (out == 0) result[out++] = '\\';
  bool trailing = nameLength > 0 && IsPathSeparator(static_cast<unsigned char>(name[nameLength - 1]));
  if (trailing && result[out - 1] != '\\') result[out++] = '\\';
  result[out] = 0;
  if (out >= static_cast<size_t>(kNameUnits)) {
    if (output != name) std::memmove(output, name, nameLength + 1);
    return;
  }
  std::memcpy(output, result, out + 1);
}

int OsMakeFolder(const char* name, const WChar* wideName) {
  char path[kSystemPathBytes];
  if (!ToSystemPath(name, wideName, path, sizeof path)) return 1;
  if (mkdir(path, 0777) == 0) return 0;
  return errno == ENOENT || errno == ENOTDIR ? 2 : 1;
}

bool OsFindFirst(bool wide, const char* mask, const WChar* wideMask, intptr_t* handle,
                 FoundEntry* entry) {
  *handle = -1;
  char path[kSystemPathBytes];
  if (!ToSystemPath(mask, wide ? wideMask : nullptr, path, sizeof path) || path[0] == 0)
    return false;
  char* slash = std::strrchr(path, '/');
  const char* pattern = slash != nullptr ? slash + 1 : path;
  char folder[kSystemPathBytes];
  size_t folderLength = static_cast<size_t>(pattern - path);
  std::memcpy(folder, path, folderLength);
  folder[folderLength] = 0;
  if (pattern[0] == 0) return false;
  // A plain name needs no folder walk: it either exists or not.
  if (std::strpbrk(pattern, "*?") == nullptr) return FillEntry(folder, pattern, entry);
  DIR* dir = opendir(folderLength > 0 ? folder : ".");
  if (dir == nullptr) return false;
  Search* search = static_cast<Search*>(HeapAllocate(sizeof(Search)));
  search->dir = dir;
  std::memcpy(search->folder, folder, folderLength + 1);
  std::strcpy(search->pattern, pattern);
  *handle = reinterpret_cast<intptr_t>(search);
  return ReadMatch(search, entry);
}

bool OsFindNext(bool wide, intptr_t handle, FoundEntry* entry) {
  if (handle == -1) return false;
  return ReadMatch(reinterpret_cast<Search*>(handle), entry);
}

void OsFindClose(intptr_t handle) {
  if (handle == -1) return;
  Search* search = reinterpret_cast<Search*>(handle);
  closedir(search->dir);
  HeapRelease(search);
}

// POSIX keeps no settable creation time.
bool OsSetFolderFileTimes(const char* name, const uint64_t* creation, const uint64_t* access,
                          const uint64_t* modification) {
  char path[kSystemPathBytes];
  if (!ToSystemPath(name, nullptr, path, sizeof path)) return false;
  timespec times[2] = {ToTimespec(access), ToTimespec(modification)};
  return utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool RenameFile(const char* from, const char* to) {
  ForgetCheckedFolders();
  char source[kSystemPathBytes], target[kSystemPathBytes];
  if (CrossesLink(from, nullptr) || CrossesLink(to, nullptr) ||
      !ToSystemPath(from, nullptr, source, sizeof source) ||
      !ToSystemPath(to, nullptr, target, sizeof target))
    return false;
  return rename(source, target) == 0;
}

bool RemoveLink(const char* name, const WChar* wideName) {
  ForgetCheckedFolders();
  char path[kSystemPathBytes];
  struct stat st;
  if (!ToSystemPath(name, wideName, path, sizeof path) || lstat(path, &st) != 0 ||
      !S_ISLNK(st.st_mode))
    return false;
  return unlink(path) == 0;
}

bool SetCurrentFolder(const char* folder) {
  ForgetCheckedFolders();
  char path[kSystemPathBytes];
  if (!ToSystemPath(folder, nullptr, path, sizeof path)) return false;
  return chdir(path) == 0;
}

void MakeExecutable(const char* name) {
  char path[kSystemPathBytes];
  struct stat st;
  if (!ToSystemPath(name, nullptr, path, sizeof path) || stat(path, &st) != 0) return;
  // Execute permission wherever read permission is given.
  mode_t mode = st.st_mode | ((st.st_mode & 0444) >> 2);
  chmod(path, mode);
}
