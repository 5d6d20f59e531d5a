/*
 * Hold copies the destination's absolute name, cut to fit, and makes the link guard once; that
 * guard's presence is what Held reports, so both admission checks refuse every name until Hold has
 * run.
 */
#include "driver/destination_guard.h"

#include <cstring>

#include "platform/paths.h"

void DestinationGuard::Hold(const char* folder) {
  size_t length = strnlen(folder, kNameUnits - 1);
  std::memcpy(folder_, folder, length);
  folder_[length] = 0;
  if (links_ == nullptr) links_.reset(new LinkGuard);
  // What a program of the script may have changed since is looked at afresh.
  ForgetCheckedFolders();
}

bool DestinationGuard::AdmitsName(const char* name) const {
  return Held() && StaysBelowFolder(name);
}

bool DestinationGuard::AdmitsFound(const char* name, const WChar* wideName) const {
  if (!Held() || !StaysBelowFolder(name)) return false;
  // Forgotten first, so that the link check sees the folders as they stand now.
  ForgetCheckedFolders();
  return !CrossesLink(name, wideName);
}

bool DestinationGuard::StaysBelow(const char* name) { return StaysBelowFolder(name); }
