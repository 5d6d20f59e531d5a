/*
 * Collects the sources of an archive from command-line paths. Add normalises an argument, looks it
 * up once and hands a folder to Walk. Walk lists each folder, sorts the names, filters them
 * through Excluded and Accept, records them, and then recurses into the kept subfolders. walking_
 * holds the file ids of the folders on the current path, so Accept can refuse a link back into one
 * of them. Exclude must run before Add, because only masks already stored are checked. Every
 * skipped item prints a line and counts a warning.
 */
#include "tools/source_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "extract/name_mask.h"
#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "report/display_text.h"

namespace {

// Deeper than this, something loops that the walk cannot see (a system without file ids).
constexpr int kDeepestFolder = 256;

std::u16string ToU16(const WChar* w) { return std::u16string(w, WideLength(w)); }

// The narrow name is taken as listed. The wide name is the system's own when it gave one;
// otherwise it is converted from the narrow name, and it stays empty if that conversion fails.
NamePair FoundPath(const FindData& found) {
  NamePair p;
  p.narrow = found.name;
  if (found.wideName[0] != 0) {
    p.wide = ToU16(found.wideName);
  } else {
    WChar wide[kNameUnits];
    if (AnsiToWide(found.name, wide, kNameUnits)) p.wide = ToU16(wide);
  }
  return p;
}

Found MakeFound(const FindData& data) {
  Found f;
  f.path = FoundPath(data);
  f.isFolder = data.isFolder;
  f.isLink = data.isLink;
  f.isSpecial = data.isSpecial;
  f.nameHoldsSeparator = data.nameHoldsSeparator;
  f.fileId = data.fileId;
  f.attributes = data.attributes;
  f.mode = data.mode;
  f.size = data.size;
  f.modified = data.modificationTime;
  return f;
}

// Only the last component of the found name is kept: the narrow one through PointToName, the wide
// one after the last '\\' (or all of it when there is none, since npos + 1 is 0). An empty folder
// gives a top-level name: folder "" and found "a\\b.txt" give "b.txt", while folder "top" gives
// "top\\b.txt".
NamePair Child(const NamePair& folder, const NamePair& found) {
  NamePair p;
  std::u16string wideLast = found.wide.substr(found.wide.find_last_of(u'\\') + 1);
  p.narrow = folder.narrow.empty() ? PointToName(found.narrow.c_str())
                                   : folder.narrow + "\\" + PointToName(found.narrow.c_str());
  p.wide = folder.wide.empty() ? wideLast : folder.wide + u"\\" + wideLast;
  return p;
}

Source MakeSource(const Found& found, const NamePair& path, const NamePair& archived) {
  Source s;
  s.path = path;
  s.archived = archived;
  s.isFolder = found.isFolder;
  s.attributes = found.attributes;
  s.mode = found.mode;
  s.size = found.isFolder ? 0 : found.size;
  s.modified = found.modified;
  return s;
}

}  // namespace

std::string ShownName(const std::string& name) {
  std::vector<char> shown(name.size() * 4 + 1);
  EscapeControlCharacters(name.c_str(), shown.data(), shown.size());
  UseShownSeparators(shown.data());
  return shown.data();
}

void SourceTree::Warn(const char* format, const std::string& name) {
  std::fprintf(stderr, format, ShownName(name).c_str());
  std::fputc('\n', stderr);
  ++warnings_;
}

bool SourceTree::Accept(const Found& found, bool insideAFolder) {
  // Links named on the command line (insideAFolder false) are followed even with --no-follow,
  // which only drops links met during a walk.
  if (found.isLink && !followLinks_ && insideAFolder) {
    Warn("vop: skipping the link %s (--no-follow)", found.path.narrow);
    return false;
  }
  if (found.isSpecial) {
    Warn(found.isLink ? "vop: skipping %s: a link that leads nowhere"
                      : "vop: skipping %s: not a regular file or folder (a pipe, socket or device)",
         found.path.narrow);
    return false;
  }
  // A fileId of 0 means no id is known, so the cycle check is skipped and only kDeepestFolder
  // stops a loop.
  if (found.isFolder && found.fileId != 0 &&
      std::find(walking_.begin(), walking_.end(), found.fileId) != walking_.end()) {
    Warn("vop: skipping %s: a link back to a folder that is being stored", found.path.narrow);
    return false;
  }
  return true;
}

// Masks take the archive's spelling: '/' becomes '\\', and leading ".\\" pairs and trailing
// separators are dropped (a lone "\\" is kept). For example, "./build/" becomes "build". An empty
// result, a leading '\\' or a drive letter ("C:") is refused, because archived names are relative.
bool SourceTree::Exclude(const char* mask) {
  std::string m(mask);
  for (char& c : m)
    if (c == '/') c = '\\';
  while (m.compare(0, 2, ".\\") == 0) m.erase(0, 2);
  while (m.size() > 1 && m.back() == '\\') m.pop_back();
  if (m.empty() || m[0] == '\\' || (m.size() > 1 && m[1] == ':')) return false;
  excludes_.push_back(m);
  return true;
}

bool SourceTree::Excluded(const NamePair& archived) const {
  for (const std::string& mask : excludes_)
    if (MatchesNameMask(archived.narrow.c_str(), mask.c_str())) return true;
  return false;
}

void SourceTree::Walk(const NamePair& folder, const NamePair& archivedFolder, int depth) {
  // Add starts walks at depth 1, so this allows kDeepestFolder levels below an argument.
  if (depth > kDeepestFolder) {
    Warn("vop: skipping the contents of %s: folders nested too deeply", folder.narrow);
    return;
  }
  FindFile finder;
  std::u16string wideMask = folder.wide + u"\\*";
  std::string mask = folder.narrow + "\\*";
  finder.SetMaskW(wideMask.c_str());
  finder.SetMask(mask.c_str());
  finder.ReturnSeparatorNames();
  // The folder's names in byte order, whatever order the system lists them in: the same
  // files make the same archive.
  std::vector<Found> entries;
  FindData data;
  while (finder.Next(&data)) entries.push_back(MakeFound(data));
  bool listFailed = finder.ListFailed();
  // Ties on the narrow name, where ANSI lost characters, are broken by the wide name, so the order
  // stays fixed.
  std::sort(entries.begin(), entries.end(), [](const Found& a, const Found& b) {
    return a.path.narrow != b.path.narrow ? a.path.narrow < b.path.narrow : a.path.wide < b.path.wide;
  });
  std::vector<std::pair<NamePair, NamePair>> subfolders;
  std::vector<uint64_t> subfolderIds;
  for (const Found& found : entries) {
    if (found.nameHoldsSeparator) {
      // The name would be split at its backslashes, on disk as in the archive: the path
      // would lead to another file, perhaps outside the tree.
      size_t prefix = static_cast<size_t>(PointToName(mask.c_str()) - mask.c_str());
      const std::string& name = found.path.narrow;
      std::string own = name.size() > prefix ? name.substr(prefix) : name;
      std::vector<char> shown(own.size() * 4 + 1);
      EscapeControlCharacters(own.c_str(), shown.data(), shown.size());
      std::fprintf(stderr, "vop: skipping \"%s\" in %s: a name that holds '\\' (which separates "
                   "folders in an archive)\n", shown.data(), ShownName(folder.narrow).c_str());
      ++warnings_;
      continue;
    }
    NamePair archived = Child(archivedFolder, found.path);
    // Exclusion is tested first, so an excluded item prints no warning, and an excluded folder is
    // never walked, so its contents go too.
    if (Excluded(archived) || !Accept(found, true)) continue;
    sources_.push_back(MakeSource(found, found.path, archived));
    if (found.isFolder) {
      subfolders.emplace_back(found.path, archived);
      subfolderIds.push_back(found.fileId);
    }
  }
  // The failure is reported after the entries that were listed have been kept.
  if (listFailed) Warn("vop: cannot read the folder %s; its contents are left out", folder.narrow);
  // Subfolders are walked only after all of this folder's entries are in sources_, so a folder's
  // direct entries stay together. Each subfolder's id stays on walking_ only while it is walked.
  for (size_t i = 0; i < subfolders.size(); ++i) {
    walking_.push_back(subfolderIds[i]);
    Walk(subfolders[i].first, subfolders[i].second, depth + 1);
    walking_.pop_back();
  }
}

bool SourceTree::Add(const char* argument) {
  char path[kNameUnits];
  // An argument longer than the buffer is truncated here.
  std::snprintf(path, sizeof path, "%s", argument);
  SlashesToBackslashes(path, nullptr, sizeof path);
  size_t n = std::strlen(path);
  while (n > 1 && path[n - 1] == '\\') path[--n] = 0;  // "dir/" means dir
  FindData data;
  // The error is cleared first, so the reason printed comes from this lookup.
  SetLastSystemError(0);
  if (!FindOne(path, nullptr, &data)) {
    char reason[256];
    DescribeSystemError(GetLastSystemError(), reason, sizeof reason);
    std::fprintf(stderr, "vop: cannot read %s%s%s\n", ShownName(argument).c_str(),
                 reason[0] != 0 ? ": " : "", reason);
    return false;
  }
  Found found = MakeFound(data);
  const NamePair& where = found.path;
  char last[kNameUnits];
  std::snprintf(last, sizeof last, "%s", PointToName(path));
  ConvertPath(last, last);
  // An empty last name or "." means the contents are stored at the archive's top level without the
  // folder itself.
  bool wholeFolder = last[0] == 0 || std::strcmp(last, ".") == 0;
  // The mask test uses the name the item would have at the top level. A whole-folder argument is
  // not tested itself, only its contents in Walk. Being excluded is not an error.
  if (!wholeFolder && Excluded(Child(NamePair(), where))) return true;
  if (!Accept(found, false)) return true;
  // The cycle list starts with the argument's own id, so a link inside it leading back to it is
  // refused.
  walking_.assign(1, found.fileId);
  if (wholeFolder) {
    // "." or a root: store what is inside without a folder of its own. A "." is walked as
    // typed: for "dir/." Windows names the folder itself in what it finds ("dir\dir").
    NamePair typed = where;
    if (std::strcmp(PointToName(path), ".") == 0) {
      typed.narrow = path;
      WChar wide[kNameUnits];
      typed.wide = AnsiToWide(path, wide, kNameUnits) ? ToU16(wide) : std::u16string();
    }
    Walk(typed, NamePair(), 1);
    return true;
  }
  NamePair archived = Child(NamePair(), where);
  // A named item is stored under its last name: "src/lib" is archived as "lib", and its contents
  // become "lib\\...".
  sources_.push_back(MakeSource(found, where, archived));
  if (found.isFolder) Walk(where, archived, 1);
  return true;
}
