/*
 * Creates an entry's output file where a file of the same name may already exist. While the name
 * exists, CreateTarget first tries FreeShortNameAlias once and then asks the user. 'Y' replaces,
 * 'N' skips, 'R' retries under the name the user edited, and any other answer ends the run.
 * FreeShortNameAlias moves a file whose 8.3 alias equals the name to a temporary name and back
 * while a placeholder holds that alias, so the file comes back with a different alias.
 */
#include "extract/create_target.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "report/error_reporter.h"
#include "report/user_interface.h"

bool CreateTarget(File* file, char* name, WChar* wideName, bool* rejected, int64_t size,
                  uint32_t dosTime) {
  *rejected = false;
  bool aliasTried = false;
  while (FileExists(name, wideName)) {
    if (!aliasTried) {
      aliasTried = true;
      // When the alias was freed, the loop checks the name again before asking the user.
      if (FreeShortNameAlias(name, wideName)) continue;
    }
    char answerName[kNameUnits];
    std::strncpy(answerName, name, kNameUnits - 1);
    answerName[kNameUnits - 1] = 0;
    char answer = UI().AskReplace(answerName, sizeof answerName, static_cast<uint32_t>(size),
                                  dosTime);
    if (answer == 'Y') break;
    if (answer == 'N') {
      *rejected = true;
      return false;
    }
    if (answer == 'R') {
      std::strncpy(name, answerName, kNameUnits - 1);
      name[kNameUnits - 1] = 0;
      // The wide name would still name the old file, so it is cleared and only the edited narrow
      // name is used from here on.
      if (wideName != nullptr) wideName[0] = 0;
      continue;
    }
    Errors().FatalExit(kExitUserBreak);  // 'C'
  }
  const WChar* wide = wideName != nullptr && wideName[0] != 0 ? wideName : nullptr;
  if (file != nullptr && file->Create(name, wide)) return true;
  // A failed create is retried after clearing the existing file's attributes and making any
  // missing folders.
  ClearAttributes(name, wide);
  CreatePath(name, wide, true);
  if (file != nullptr) return file->Create(name, wide);
  return DeleteByName(name, wide);
}

bool FreeShortNameAlias(const char* name, const WChar* wideName) {
  FindData found;
  if (!FindOne(name, wideName, &found)) return false;
  if (found.name[0] == 0 || found.shortName[0] == 0) return false;
  const char* longLast = PointToName(found.name);
  if (CompareNoCase(longLast, found.shortName) == 0) return false;  // no alias involved
  if (CompareNoCase(PointToName(name), found.shortName) != 0) return false;

  char temporary[kNameUnits];
  bool chosen = false;
  size_t folderLength = static_cast<size_t>(PointToName(name) - name);
  // The candidates are rtmp0, rtmp123, and so on up to rtmp9963, which is 82 names in the same
  // folder. The first one that does not exist is used.
  for (int i = 0; i < 10000; i += 123) {
    std::memcpy(temporary, name, folderLength);
    std::snprintf(temporary + folderLength, sizeof temporary - folderLength, "rtmp%d", i);
    if (!FileExists(temporary, nullptr)) {
      chosen = true;
      break;
    }
  }
  if (!chosen) return false;

  char longPath[kNameUnits];
  std::memcpy(longPath, name, folderLength);
  std::snprintf(longPath + folderLength, sizeof longPath - folderLength, "%s", longLast);
  if (!RenameFile(longPath, temporary)) return false;

  // While a placeholder holds the old short name, the file gets a different one when it takes
  // back its long name.
  File placeholder;
  bool madePlaceholder = false;
  if (!FileExists(name, nullptr)) madePlaceholder = placeholder.Create(name, nullptr);
  RenameFile(temporary, longPath);
  if (madePlaceholder) {
    placeholder.Close();
    placeholder.Delete();
  }
  return true;
}
