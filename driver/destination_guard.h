// The destination guard of an install run: made when the destination becomes the current
// folder and living until the run ends. Every action of the install script that names a file
// asks it first: a name must stay below the folder it is given relative to (no "..", root,
// drive or device), and nothing is changed through a link that was already in the
// destination (the extraction's link rules, held for the whole run).
#pragma once
#include <memory>

#include "platform/file_system.h"
#include "platform/wide_char.h"

class DestinationGuard {
 public:
  DestinationGuard() = default;
  DestinationGuard(const DestinationGuard&) = delete;
  DestinationGuard& operator=(const DestinationGuard&) = delete;

  // Guards the current folder, whose absolute name is folder.
  void Hold(const char* folder);
  bool Held() const { return links_ != nullptr; }
  // The destination's absolute name; "" before Hold.
  const char* Folder() const { return folder_; }

  // Whether a script value names something below the destination (relative to it, the
  // current folder); false before Hold.
  bool AdmitsName(const char* name) const;
  // Whether a found name (relative, below the destination) may be changed or deleted: no link
  // on its way there.
  bool AdmitsFound(const char* name, const WChar* wideName) const;
  // Whether a folder name given below another folder (a shortcut's sub-folder) stays there.
  static bool StaysBelow(const char* name);

 private:
  std::unique_ptr<LinkGuard> links_;
  char folder_[kNameUnits] = {};
};
