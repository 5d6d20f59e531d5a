// Operations on files and folders by name: folder creation, existence and attributes,
// deletion, full names, folder times and searches. Each takes a narrow name and, where it
// matters, an optional wide name; the wide system call is used when IsNtPlatform() and the wide
// name is non-empty, else the narrow one. They return the system's result and report nothing.
//
// Paths use '\\' between folders on every platform (the POSIX layer maps it at the system call).
#pragma once
#include <cstdint>

#include "platform/time_value.h"
#include "platform/wide_char.h"

constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeDirectory = 0x10;
// A symbolic link on POSIX (reported for the link itself, never for what it points to), a
// reparse point (symbolic link or junction) on Windows.
constexpr uint32_t kAttributeLink = 0x400;

// While a LinkGuard lives, names relative to the current folder are never followed through a
// link that was there before: nothing is created, changed, renamed or deleted through a link
// in its path, and a link standing where a file is created is removed, never written through.
// Extraction holds one for its run. Absolute names are the user's own and are not checked.
class LinkGuard {
 public:
  LinkGuard();
  ~LinkGuard();
  LinkGuard(const LinkGuard&) = delete;
  LinkGuard& operator=(const LinkGuard&) = delete;
};
bool LinksGuarded();
// While links are guarded: whether a folder on the way to name's last component is a link.
bool CrossesLink(const char* name, const WChar* wideName);
// Folders found free of links are remembered while a guard lives; the operations that delete,
// rename or unlink, or change the current folder, forget them.
void ForgetCheckedFolders();
// Removes the link itself, never what it points to.
bool RemoveLink(const char* name, const WChar* wideName);

// MakeFolder results.
enum MakeFolderResult : int { kFolderCreated = 0, kFolderFailed = 1, kFolderPathMissing = 2 };

// On success the attributes are set on the new folder.
int MakeFolder(const char* name, const WChar* wideName, uint32_t attributes);
// Creates every missing folder along the path ('\\' separated), ignoring failures; the last
// name too unless skipLastName.
void CreatePath(const char* path, const WChar* widePath, bool skipLastName);
bool FileExists(const char* name, const WChar* wideName = nullptr);
bool IsFolderAttributes(uint32_t attributes);
uint32_t GetAttributes(const char* name, const WChar* wideName = nullptr);  // kInvalidAttributes when missing
bool SetAttributesByName(const char* name, const WChar* wideName, uint32_t attributes);
bool ClearAttributes(const char* name, const WChar* wideName = nullptr);
// POSIX: gives a file or folder the permission bits of mode (its 0777 part: never setuid,
// setgid or sticky), less the process umask. Windows keeps no such bits: nothing happens.
bool SetPermissions(const char* name, const WChar* wideName, uint32_t mode);
bool DeleteByName(const char* name, const WChar* wideName = nullptr);
// The absolute form of name in output (1024 bytes, may be name itself); on failure the name is
// copied unchanged.
void MakeFullName(const char* name, char* output);
// Sets a folder's times by its narrow name (NT family only); a read-only folder stays read-only.
void SetFolderTimes(const char* name, const TimeValue* modification, const TimeValue* creation,
                    const TimeValue* access);

// Moves a file to a new name in the same file system (narrow names).
bool RenameFile(const char* from, const char* to);
// Makes folder the current folder.
bool SetCurrentFolder(const char* folder);
// Marks a file as a program that can be started (POSIX execute bits; nothing on Windows).
void MakeExecutable(const char* name);

struct FindData {
  char name[kNameUnits];       // the mask's folder part followed by the found name
  WChar wideName[kNameUnits];  // empty when the name is printable ASCII
  uint64_t size;
  uint32_t attributes;
  bool isFolder;
  TimeValue modificationTime;
  TimeValue creationTime;
  TimeValue accessTime;
  char shortName[kNameUnits];  // 8.3 name; empty where the file system has none
  uint64_t creationFileTime;   // UTC FILETIMEs as the system reported them
  uint64_t accessFileTime;
  uint64_t writeFileTime;
  // What the name leads to: links are followed for everything above, and reported here.
  uint32_t mode;               // POSIX type and permission bits; 0 on Windows
  bool isLink;                 // the name itself is a symbolic link (a reparse point)
  bool isSpecial;              // neither a file nor a folder: a pipe, socket, device, or a
                               // link that leads nowhere
  uint64_t fileId;             // the same for two names of one file or folder; 0 if unknown
  // The found name itself holds '\\' (a POSIX name may): a path made from it would name
  // another file, as '\\' separates folders here.
  bool nameHoldsSeparator;
};

// True when the name exists; never matches a name with '*' or '?'.
bool FindOne(const char* name, const WChar* wideName, FindData* data);

// Iterates over the entries that match one mask, skipping "." and "..".
class FindFile {
 public:
  FindFile() = default;
  ~FindFile();
  FindFile(const FindFile&) = delete;
  FindFile& operator=(const FindFile&) = delete;

  void SetMask(const char* mask);
  void SetMaskW(const WChar* mask);  // a wide mask, set before SetMask to search by it
  bool Next(FindData* data);
  // The folder could not be listed at all (as opposed to holding nothing that matched).
  bool ListFailed() const { return listFailed_; }
  // Next passes over names that hold '\\' (no path can reach them) unless asked to return
  // them too, for a caller that says why it leaves them out.
  void ReturnSeparatorNames() { returnSeparatorNames_ = true; }

 private:
  char mask_[kNameUnits] = {};
  WChar wideMask_[kNameUnits] = {};
  bool firstCall_ = true;
  bool listFailed_ = false;
  bool returnSeparatorNames_ = false;
  intptr_t handle_ = -1;  // the system search handle; -1 when none
};
