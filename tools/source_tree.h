// The files and folders `vop a` stores, found from the paths on its command line. Only regular
// files and folders are taken: pipes, sockets and devices would block or never end, so they are
// skipped with a line each, as are links that lead nowhere, links back into a folder being
// walked (a cycle) and, with --no-follow, every link met inside a folder. A folder that cannot
// be read is a warning; the rest is still collected.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/time_value.h"

// A name in both forms: narrow (ANSI) and UTF-16. The wide form is what the system reported
// and is exact; the narrow one may have lost characters the ANSI code page lacks.
struct NamePair {
  std::string narrow;
  std::u16string wide;
};

// One file or folder to store: where it is on disk and the name it gets in the archive.
struct Source {
  NamePair path;      // on disk, '\\' separated as the platform layer expects
  NamePair archived;  // relative, '\\' separated
  bool isFolder = false;
  uint32_t attributes = 0;  // Windows attributes
  uint32_t mode = 0;        // POSIX type and permission bits; 0 where the system has none
  uint64_t size = 0;        // when found (for the progress line)
  TimeValue modified;
};

// A name found on disk, with what decides whether and how it is stored.
struct Found {
  NamePair path;
  bool isFolder = false;
  bool isLink = false;
  bool isSpecial = false;
  bool nameHoldsSeparator = false;
  uint64_t fileId = 0;
  uint32_t attributes = 0;
  uint32_t mode = 0;
  uint64_t size = 0;
  TimeValue modified;
};

// Folders are walked in a fixed order, the byte order of the names at every depth, so the same
// files give the same archive on every system and file system.
class SourceTree {
 public:
  explicit SourceTree(bool followLinks) : followLinks_(followLinks) {}

  // Leaves out every file or folder (a folder with its contents) that the mask selects, held
  // against its name in the archive as `vop x` holds its names (extract/name_mask.h): "*.o"
  // anywhere, "top/build" that path. Call before Add. False for a mask that can never select
  // anything (empty, or an absolute path).
  bool Exclude(const char* mask);

  // Adds a path as given on the command line (a link named there is followed). False when it
  // does not exist, which is an error rather than a warning.
  bool Add(const char* argument);

  const std::vector<Source>& Sources() const { return sources_; }
  // Lines printed about what was left out.
  int Warnings() const { return warnings_; }

 private:
  void Walk(const NamePair& folder, const NamePair& archivedFolder, int depth);
  // Whether a found name is stored; prints why not.
  bool Accept(const Found& found, bool insideAFolder);
  bool Excluded(const NamePair& archived) const;
  void Warn(const char* format, const std::string& name);

  bool followLinks_;
  std::vector<Source> sources_;
  std::vector<std::string> excludes_;  // '\\' between components
  std::vector<uint64_t> walking_;  // the folders on the way down, to see a cycle of links
  int warnings_ = 0;
};

// The name as a person of this system reads it: its own separator, control characters escaped.
std::string ShownName(const std::string& name);
