// File-system helpers: the logic both platforms share (the folder-chain walk, the read-only
// dance around folder times, the composition of search results). The system calls are in
// file_system_win32.cpp and file_system_posix.cpp.
#include "platform/file_system.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/file_system_os.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace {

void CopyNarrow(char* dest, const char* source) {
  // strnlen caps the copy at kNameUnits - 1 units, and memmove allows source and dest to overlap.
  size_t length = strnlen(source, kNameUnits - 1);
  std::memmove(dest, source, length);
  dest[length] = 0;
}

void CopyWide(WChar* dest, const WChar* source) {
  WideCopyN(dest, source, kNameUnits - 1);
  dest[kNameUnits - 1] = 0;
}

// prefix (its first prefixLength units) followed by name, cut to fit the buffer.
template <typename Char>
void JoinName(Char* dest, const Char* prefix, size_t prefixLength, const Char* name) {
  size_t at = 0;
  // For example, with the prefix "dir\*.txt", a prefixLength of 4 and the name "a.txt", the result
  // is "dir\a.txt".
  for (; at < prefixLength && at < kNameUnits - 1; ++at) dest[at] = prefix[at];
  for (; *name != 0 && at < kNameUnits - 1; ++name, ++at) dest[at] = *name;
  dest[at] = 0;
}

// One search step, first call or continuation, with a mask pair.
bool SearchStep(const char* mask, const WChar* wideMask, bool first, intptr_t* handle,
                FindData* data) {
  FoundEntry entry;
  // On NT the search runs on the wide mask, converted from the narrow one when no wide mask is
  // given; elsewhere it runs on the narrow mask.
  if (IsNtPlatform()) {
    WChar w[kNameUnits];
    if (wideMask != nullptr && wideMask[0] != 0) {
      CopyWide(w, wideMask);
    } else if (mask == nullptr || !AnsiToWide(mask, w, kNameUnits)) {
      w[0] = 0;
    }
    bool found = first ? OsFindFirst(true, mask, w, handle, &entry)
                       : OsFindNext(true, *handle, &entry);
    if (!found) return false;
    // The system returns bare names; the mask's folder part, up to where PointToNameW finds the
    // name, is put in front of each one.
    JoinName(data->wideName, w, static_cast<size_t>(PointToNameW(w) - w), entry.wideName);
    // Entries whose own name holds a '\' are flagged, and FindFile::Next skips them unless
    // returnSeparatorNames_ is set.
    data->nameHoldsSeparator = WideFindChar(entry.wideName, '\\') != nullptr;
    if (!WideToAnsi(data->wideName, data->name, kNameUnits)) data->name[0] = 0;
    data->name[kNameUnits - 1] = 0;
  } else {
    char n[kNameUnits];
    if (mask != nullptr && mask[0] != 0) {
      CopyNarrow(n, mask);
    } else if (wideMask == nullptr || !WideToAnsi(wideMask, n, kNameUnits)) {
      n[0] = 0;
    }
    n[kNameUnits - 1] = 0;
    bool found = first ? OsFindFirst(false, n, nullptr, handle, &entry)
                       : OsFindNext(false, *handle, &entry);
    if (!found) return false;
    JoinName(data->name, n, static_cast<size_t>(PointToName(n) - n), entry.name);
    data->nameHoldsSeparator = FindChar(entry.name, '\\') != nullptr;
    if (!AnsiToWide(data->name, data->wideName, kNameUnits)) data->wideName[0] = 0;
    data->wideName[kNameUnits - 1] = 0;
  }
  data->size = entry.size;
  data->attributes = entry.attributes;
  CopyNarrow(data->shortName, entry.shortName);
  data->creationFileTime = entry.creation;
  data->accessFileTime = entry.access;
  data->writeFileTime = entry.write;
  data->mode = entry.mode;
  data->isLink = entry.isLink;
  data->isSpecial = entry.isSpecial;
  data->fileId = entry.fileId;
  data->modificationTime.SetFromFileTime(entry.write);
  data->creationTime.SetFromFileTime(entry.creation);
  data->accessTime.SetFromFileTime(entry.access);
  // A plain ASCII name needs no wide form.
  if (IsNtPlatform() ? IsPrintableAsciiW(data->wideName) : IsPrintableAscii(data->name))
    data->wideName[0] = 0;
  return true;
}

}  // namespace

namespace {
// This is a nesting count, so guards can be stacked and links stay guarded until the last one
// ends.
int g_linkGuards = 0;
// The folder (a relative narrow name) whose path was last found free of links: a name below it
// needs only its further folders looked at, which spares an extraction a look at every folder
// of every path for each file. Forgotten whenever something is deleted, renamed or unlinked,
// or the current folder changes; the program itself never makes a link.
char g_checkedFolder[kNameUnits];
size_t g_checkedLength = 0;
}  // namespace

LinkGuard::LinkGuard() {
  ++g_linkGuards;
  // The cache is forgotten both when guarding starts and when it stops, so no result from an
  // unguarded time is trusted.
  ForgetCheckedFolders();
}
LinkGuard::~LinkGuard() {
  --g_linkGuards;
  ForgetCheckedFolders();
}
bool LinksGuarded() { return g_linkGuards > 0; }
void ForgetCheckedFolders() { g_checkedLength = 0; }

bool CrossesLink(const char* name, const WChar* wideName) {
  if (!LinksGuarded()) return false;
  // The wide name is used only on NT and only when one is given; otherwise the narrow name is
  // checked.
  bool wide = IsNtPlatform() && wideName != nullptr && wideName[0] != 0;
  // Absolute names, and names on another drive, are the user's.
  if (wide ? IsPathSeparator(wideName[0]) || (wideName[0] != 0 && wideName[1] == ':')
           : name == nullptr || IsPathSeparator(name[0]) || (name[0] != 0 && name[1] == ':'))
    return false;
  size_t length = wide ? WideLength(wideName) : std::strlen(name);
  // Index 0 cannot be a separator here, since absolute names have already returned.
  size_t first = 1;
  size_t known = g_checkedLength;
  // The cache is reused only when a separator follows the cached folder. For example, with "a\b"
  // cached, "a\b\c\f.txt" starts its checks at index 4 and tests only "a\b\c", while "a\bc\f"
  // starts from the beginning.
  if (!wide && known > 0 && length > known && IsPathSeparator(name[known]) &&
      std::memcmp(name, g_checkedFolder, known) == 0)
    first = known + 1;
  size_t lastSeparator = 0;
  // Each folder prefix ending before a separator is checked; the last component itself is not.
  for (size_t i = first; i < length && i < kNameUnits; ++i) {
    if (!IsPathSeparator(wide ? wideName[i] : name[i])) continue;
    uint32_t attributes;
    if (wide) {
      WChar prefix[kNameUnits];
      WideCopyN(prefix, wideName, i);
      prefix[i] = 0;
      attributes = GetAttributes("", prefix);
    } else {
      char prefix[kNameUnits];
      std::memcpy(prefix, name, i);
      prefix[i] = 0;
      attributes = GetAttributes(prefix, nullptr);
    }
    if (attributes != kInvalidAttributes && (attributes & kAttributeLink)) return true;
    lastSeparator = i;
  }
  // Only a narrow path found free of links is cached, as its deepest folder.
  if (!wide && lastSeparator > 0) {
    std::memcpy(g_checkedFolder, name, lastSeparator);
    g_checkedLength = lastSeparator;
  }
  return false;
}

int MakeFolder(const char* name, const WChar* wideName, uint32_t attributes) {
  // A folder below a link is refused while links are guarded.
  if (CrossesLink(name, wideName)) return kFolderFailed;
  int result = OsMakeFolder(name, wideName);
  // Attributes are applied only to a folder made by this call, never to one that already existed.
  if (result == kFolderCreated) SetAttributesByName(name, wideName, attributes);
  return result;
}

void CreatePath(const char* path, const WChar* widePath, bool skipLastName) {
  bool wideMode = widePath != nullptr && widePath[0] != 0;
  if (wideMode) {
    size_t narrowLength = strnlen(path != nullptr ? path : "", kNameUnits);
    for (size_t i = 0; i < kNameUnits && widePath[i] != 0; ++i) {
      // A leading separator would give an empty prefix, so index 0 is skipped.
      if (!IsPathSeparator(widePath[i]) || i == 0) continue;
      WChar widePrefix[kNameUnits];
      char narrowPrefix[kNameUnits];
      WideCopyN(widePrefix, widePath, i);
      widePrefix[i] = 0;
      // The narrow prefix is cut from path at the same index when path is long enough; otherwise
      // it is converted from the wide prefix.
      if (i <= narrowLength) {
        std::memcpy(narrowPrefix, path, i);
        narrowPrefix[i] = 0;
      } else if (!WideToAnsi(widePrefix, narrowPrefix, sizeof narrowPrefix)) {
        narrowPrefix[0] = 0;
      }
      MakeFolder(narrowPrefix, widePrefix, 0);
    }
  } else {
    const char* p = path;
    while (*p != 0 && p - path < kNameUnits) {
      if (IsPathSeparator(*p) && p != path) {
        char prefix[kNameUnits];
        size_t length = static_cast<size_t>(p - path);
        std::memcpy(prefix, path, length);
        prefix[length] = 0;
        MakeFolder(prefix, nullptr, 0);
      }
      // In a double-byte code page NextChar steps over whole characters, so a trailing byte equal
      // to '\' is not taken as a separator.
      p = DbcsTable.multiByte ? NextChar(p) : p + 1;
    }
  }
  // skipLastName leaves the last component uncreated, so the path of a file can be given as it is.
  if (skipLastName) return;
  bool endsWithSeparator;
  if (wideMode) {
    size_t length = WideLength(widePath);
    // A wide path here is never empty, because wideMode requires a first unit.
    endsWithSeparator = IsPathSeparator(widePath[length - 1]);
  } else {
    char* last = PointToLastChar(const_cast<char*>(path));
    // An empty path counts as ending in a separator, so no final folder is made.
    endsWithSeparator = *last == 0 || IsPathSeparator(static_cast<unsigned char>(*last));
  }
  if (!endsWithSeparator) MakeFolder(path, widePath, 0);
}

bool FileExists(const char* name, const WChar* wideName) {
  return GetAttributes(name, wideName) != kInvalidAttributes;
}

bool IsFolderAttributes(uint32_t attributes) {
  return attributes != kInvalidAttributes && (attributes & kAttributeDirectory) != 0;
}

bool ClearAttributes(const char* name, const WChar* wideName) {
  return SetAttributesByName(name, wideName, 0);
}

void SetFolderTimes(const char* name, const TimeValue* modification, const TimeValue* creation,
                    const TimeValue* access) {
  // Folder times are set only on NT, and never through a linked folder while links are guarded.
  if (!IsNtPlatform() || CrossesLink(name, nullptr)) return;
  uint64_t m = 0, c = 0, a = 0;
  bool hasM = modification != nullptr && modification->IsPresent();
  bool hasC = creation != nullptr && creation->IsPresent();
  bool hasA = access != nullptr && access->IsPresent();
  uint32_t attributes = GetAttributes(name, nullptr);
  // A read-only folder has the flag cleared for the time change and then gets its original
  // attributes back.
  bool cleared = attributes != kInvalidAttributes && (attributes & kAttributeReadOnly) != 0;
  if (cleared) SetAttributesByName(name, nullptr, 0);
  if (hasM) m = modification->ToFileTime();
  if (hasC) c = creation->ToFileTime();
  if (hasA) a = access->ToFileTime();
  OsSetFolderFileTimes(name, hasC ? &c : nullptr, hasA ? &a : nullptr, hasM ? &m : nullptr);
  if (cleared) SetAttributesByName(name, nullptr, attributes);
}

bool FindOne(const char* name, const WChar* wideName, FindData* data) {
  // FindOne looks up one exact name, so a mask with wildcards gives false.
  if (IsWildcard(name, wideName)) return false;
  intptr_t handle = -1;
  bool found = SearchStep(name, wideName, true, &handle, data);
  // The search handle is closed whether or not an entry was found.
  if (handle != -1) OsFindClose(handle);
  if (!found) return false;
  data->isFolder = IsFolderAttributes(data->attributes);
  return true;
}

FindFile::~FindFile() {
  if (handle_ != -1) OsFindClose(handle_);
}

void FindFile::SetMask(const char* mask) {
  CopyNarrow(mask_, mask);
  // A wide mask is derived from the narrow one only when SetMaskW has not already set it, so
  // SetMaskW must come first.
  if (wideMask_[0] == 0 && !AnsiToWide(mask_, wideMask_, kNameUnits)) wideMask_[0] = 0;
  wideMask_[kNameUnits - 1] = 0;
  // Setting a mask makes the next call to Next start a fresh search.
  firstCall_ = true;
}

void FindFile::SetMaskW(const WChar* mask) { CopyWide(wideMask_, mask); }

bool FindFile::Next(FindData* data) {
  // An empty mask lists nothing.
  if (mask_[0] == 0) return false;
  for (;;) {
    bool found = SearchStep(mask_, wideMask_, firstCall_, &handle_, data);
    if (!found) {
      // Every folder lists "." at least; a first search that finds nothing could not read it.
      if (firstCall_ && handle_ == -1) listFailed_ = true;
      return false;
    }
    data->isFolder = IsFolderAttributes(data->attributes);
    firstCall_ = false;
    if (data->nameHoldsSeparator && !returnSeparatorNames_) continue;
    const char* name = PointToName(data->name);
    // "." and ".." are skipped, so callers see only real entries.
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) return true;
  }
}
