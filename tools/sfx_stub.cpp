/*
 * Maps an installer kind to a stub file installed beside the running program, using a fixed table
 * of kind, file name and description. IsStubKind and FindStub both scan that table. FindStub
 * reports an unknown kind or a missing file through its error string.
 */
#include "tools/sfx_stub.h"

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "tools/source_tree.h"

namespace {

struct StubKind {
  const char* kind;
  const char* file;
  const char* what;
};

const StubKind kKinds[] = {
    {"windows", "kelvox-sfx.exe", "the Windows installer"},
    {"windows-console", "kelvox-sfx-console.exe", "the Windows console installer"},
    {"posix", "kelvox-sfx", "the POSIX console installer"},
};

}  // namespace

bool IsStubKind(const std::string& word) {
  for (const StubKind& k : kKinds)
    if (word == k.kind) return true;
  return false;
}

const char* DefaultStubKind() {
#ifdef _WIN32
  return "windows";
#else
  return "posix";
#endif
}

bool FindStub(const std::string& kind, std::string& path, std::string& error) {
  const StubKind* found = nullptr;
  for (const StubKind& k : kKinds)
    if (kind == k.kind) found = &k;
  if (found == nullptr) {
    error = "unknown installer kind " + kind + " (windows, windows-console or posix)";
    return false;
  }
  // PointToName gives the start of the last name in the module path. Writing a zero there keeps
  // the folder with its trailing separator, which is why the stub's file name is appended with
  // nothing between.
  char self[kNameUnits];
  if (!GetModulePath(self, sizeof self)) {
    error = "cannot find vop's own folder to look for " + std::string(found->file);
    return false;
  }
  *PointToName(self) = 0;
  path = std::string(self) + found->file;
  if (!FileExists(path.c_str())) {
    error = std::string("cannot find ") + found->what + " " + ShownName(path) +
            "; give the stub's path: --sfx PATH";
    return false;
  }
  return true;
}
