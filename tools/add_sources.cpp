#include "tools/add_sources.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "report/error_reporter.h"
#include "tools/vop_commands.h"

namespace {

// Reads paths, one per line, from a file ("-": standard input). Blank lines are skipped; a
// line's CR is dropped, so lists written on Windows read the same.
bool ReadPathList(const char* listPath, std::vector<std::string>& paths) {
  std::FILE* f = std::strcmp(listPath, "-") == 0 ? stdin : std::fopen(listPath, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "vop: cannot read the list of paths %s\n", listPath);
    return false;
  }
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF || !line.empty()) {
    if (c != EOF && c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
    line.clear();
    if (c == EOF) break;
  }
  bool failed = std::ferror(f) != 0;
  if (f != stdin) std::fclose(f);
  if (failed) std::fprintf(stderr, "vop: cannot read the list of paths %s\n", listPath);
  return !failed;
}

// A PATH given after -C DIR: as the system finds it from the current folder.
std::string InFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || IsPathSeparator(path[0]) || IsDriveLetterPath(path.c_str())) return path;
  return folder + "/" + path;
}

}  // namespace

bool CollectSources(const AddOptions& options, const char* archivePath,
                    std::vector<Source>& sources, int& warnings, int& exitCode) {
  SourceTree tree(options.followLinks);
  for (const std::string& mask : options.excludes) {
    if (!tree.Exclude(mask.c_str())) {
      std::fprintf(stderr,
                   "vop: --exclude %s can never match: masks are names or paths as stored, "
                   "without a leading '/' or drive\n",
                   mask.c_str());
      exitCode = kExitUsage;
      return false;
    }
  }
  std::vector<std::string> paths;
  for (const PathArgument& argument : options.paths) {
    const char* path = argument.path;
    size_t first = paths.size();
    if (path[0] == '@' && path[1] != 0) {
      // The list is named from the current folder; the paths in it are in the -C folder.
      if (!ReadPathList(path + 1, paths)) {
        exitCode = kExitOpen;
        return false;
      }
    } else {
      paths.push_back(path);
    }
    for (size_t i = first; i < paths.size(); ++i) paths[i] = InFolder(argument.folder, paths[i]);
  }
  if (paths.empty()) {
    std::fprintf(stderr, "vop: no paths to store\n");
    exitCode = kExitUsage;
    return false;
  }
  for (const std::string& path : paths) {
    if (!tree.Add(path.c_str())) {
      exitCode = kExitOpen;
      return false;
    }
  }
  if (options.strict && tree.Warnings() > 0) {
    std::fprintf(stderr, "vop: nothing written (--strict)\n");
    exitCode = kExitFatal;
    return false;
  }
  // The archive never stores itself, should it be written inside a folder being stored.
  char archiveFull[kNameUnits];
  MakeFullName(archivePath, archiveFull);
  for (const Source& s : tree.Sources()) {
    char full[kNameUnits];
    MakeFullName(s.path.narrow.c_str(), full);
    if (std::strcmp(full, archiveFull) == 0) continue;
    sources.push_back(s);
    TimeValue& modified = sources.back().modified;
    if (options.latestTime != 0 && modified.IsPresent() &&
        modified.ToFileTime() > options.latestTime)
      modified.SetFromFileTime(options.latestTime);
  }
  warnings = tree.Warnings();
  return true;
}
