// VolumeSet: the files of an archive as it is written, one file or a set of volumes. Each
// volume after the first is named from the one before it by NextVolumeName, the rule by which
// the reader looks for it, so a set made here is always found. Until Finish the set counts as
// unfinished: when it goes away (a return, or a fatal error unwinding) every volume it made is
// deleted, so no partial set stays behind.
#pragma once
#include <string>
#include <vector>

#include "platform/file.h"

class VolumeSet {
 public:
  // firstName: the name of the first (or only) file; newNumbering: the volumes after it are
  // named name.part2.vop, name.part3.vop ... rather than name.v00, name.v01 ...
  VolumeSet(const char* firstName, bool newNumbering);
  ~VolumeSet();
  VolumeSet(const VolumeSet&) = delete;
  VolumeSet& operator=(const VolumeSet&) = delete;

  // Creates the first file; false (nothing reported) when it cannot be created.
  bool CreateFirst();
  File& Current() { return file_; }
  int Index() const { return static_cast<int>(names_.size()) - 1; }
  bool NewNumbering() const { return newNumbering_; }
  // Closes the current volume and creates the next; a failure ends the run.
  File& Next();
  // Goes back to volume index (open for writing, position unchanged): the volumes after it are
  // deleted. For an entry whose data is written again.
  File& Reopen(int index);
  // Closes the first file and leaves it alone (a device or a pipe is never deleted).
  void Release();
  // Closes the last volume; false when that fails (a full disk shows only then).
  bool Finish();
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> names_;
  File file_;
  bool newNumbering_;
  bool finished_ = false;
};

// The first volume's name for archive: with the newer numbering the volume number goes in
// before the extension (arc.vop gives arc.part1.vop, setup.exe gives setup.part1.exe; a name
// that has a number already stays). A name without an extension gets ".vop", unless it is a
// program (an installer): setup gives setup.part1, followed by setup.part2 ... With the older
// numbering the name stays as given.
std::string FirstVolumeName(const char* archive, bool newNumbering, bool program);
