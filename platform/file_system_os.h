// The system calls behind the file-system helpers (file_system_win32.cpp,
// file_system_posix.cpp); file_system.cpp holds the logic that both platforms share.
#pragma once
#include <cstdint>

#include "platform/wide_char.h"

// One search result as the system reports it.
struct FoundEntry {
  WChar wideName[kNameUnits];  // the found name alone (wide searches)
  char name[kNameUnits];       // the found name alone (narrow searches)
  char shortName[kNameUnits];  // 8.3 name in the ANSI code page, or empty
  uint64_t size;
  uint32_t attributes;
  uint64_t creation, access, write;  // UTC FILETIMEs
  uint32_t mode;                     // POSIX type and permission bits; 0 on Windows
  bool isLink;                       // the name itself is a link (reparse point)
  bool isSpecial;                    // a pipe, socket, device, or a link to nothing
  uint64_t fileId;                   // identifies the file or folder; 0 where unknown
};

// Creates one folder: 0 created, 1 failed, 2 the path (or a part of it) does not exist.
int OsMakeFolder(const char* name, const WChar* wideName);
// A first search (wide: by wideMask, else by mask) fills *handle; a continuation uses it.
// False when nothing (more) was found; a failed first search leaves *handle at -1.
bool OsFindFirst(bool wide, const char* mask, const WChar* wideMask, intptr_t* handle,
                 FoundEntry* entry);
bool OsFindNext(bool wide, intptr_t handle, FoundEntry* entry);
void OsFindClose(intptr_t handle);
// Opens a folder by its narrow name and sets its times (null: unchanged).
bool OsSetFolderFileTimes(const char* name, const uint64_t* creation, const uint64_t* access,
                          const uint64_t* modification);
