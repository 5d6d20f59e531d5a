/*
 * Keeps a list of every volume name made so far and one open File for the current volume. When a
 * volume is closed, the duty to delete it on failure moves from the File (its createdHere flag) to
 * the set. The destructor then deletes every listed name unless Finish or Release marked the set
 * finished. Next and Reopen end the run through a fatal exit when a file cannot be created or
 * opened. FirstVolumeName turns the archive name into the first volume's name.
 */
#include "pack/volume_set.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "report/error_reporter.h"

// names_ is never empty after construction, so Index starts at 0 and names_.back() is always
// valid.
VolumeSet::VolumeSet(const char* firstName, bool newNumbering) : newNumbering_(newNumbering) {
  names_.push_back(firstName);
}

VolumeSet::~VolumeSet() {
  if (finished_) return;
  // Errors are of no use any more while the run is ending.
  file_.reportErrors = false;
  // Cleared so that Close leaves deleting to the loop below, which covers every volume.
  file_.createdHere = false;
  file_.Close();
  for (const std::string& name : names_) DeleteByName(name.c_str());
}

bool VolumeSet::CreateFirst() {
  if (file_.Create(names_[0].c_str())) return true;
  // Not made here: whatever has that name is not ours to delete.
  names_.clear();
  return false;
}

void VolumeSet::Release() {
  file_.createdHere = false;
  file_.reportErrors = false;
  file_.Close();
  finished_ = true;
}

File& VolumeSet::Next() {
  // From now on the set, not the file, deletes this volume should the run fail.
  file_.createdHere = false;
  file_.Close();
  char name[kNameUnits + 1];
  // NextVolumeName edits the name in place. The copy is cut to kNameUnits - 1 characters and
  // terminated, leaving room in the buffer for a longer next name.
  std::strncpy(name, names_.back().c_str(), kNameUnits - 1);
  name[kNameUnits - 1] = 0;
  NextVolumeName(name, !newNumbering_);
  names_.push_back(name);
  if (!file_.Create(name)) Errors().FatalExit(kExitCreate);
  return file_;
}

File& VolumeSet::Reopen(int index) {
  file_.createdHere = false;
  file_.Close();
  // With three volumes (Index 2), Reopen(0) deletes names_[2], then names_[1], and reopens
  // names_[0].
  while (Index() > index) {
    DeleteByName(names_.back().c_str());
    names_.pop_back();
  }
  if (!file_.Open(names_.back().c_str(), nullptr, true)) Errors().FatalExit(kExitOpen);
  return file_;
}

bool VolumeSet::Finish() {
  file_.reportErrors = false;
  file_.createdHere = false;
  // On a failed Close, finished_ stays false, so the destructor deletes the whole set.
  if (!file_.Close()) return false;
  finished_ = true;
  return true;
}

std::string FirstVolumeName(const char* archive, bool newNumbering, bool program) {
  std::string name = archive;
  if (!newNumbering) return name;
  const char* dot = GetExtension(archive);
  // Per the tests, "dir.d/arc" has no extension, so the dot in a directory name does not count.
  size_t stemEnd = dot != nullptr ? static_cast<size_t>(dot - archive) : name.size();
  std::string extension = dot != nullptr ? std::string(dot) : std::string(program ? "" : ".vop");
  std::string stem = name.substr(0, stemEnd);
  // "arc.part1.vop" already names the first volume.
  size_t digits = stem.size();
  while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
  static const char kPart[] = ".part";
  size_t partLength = sizeof kPart - 1;
  // digits < stem.size() demands at least one digit, and digits >= partLength keeps the
  // subtraction from going below zero.
  if (digits < stem.size() && digits >= partLength &&
      CompareNoCaseN(stem.c_str() + digits - partLength, kPart, partLength) == 0)
    return name;
  // A bare trailing dot, as in "arc.", is treated as no extension: "arc.part1.vop".
  if (extension == ".") extension = ".vop";
  return stem + ".part1" + extension;
}
