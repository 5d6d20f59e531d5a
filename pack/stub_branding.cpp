#include "pack/stub_branding.h"

#include <cstring>

#include "pack/archive_writer.h"
#include "pack/pe_resources.h"
#include "pack/resource_builders.h"
#include "resources/dialog_ids.h"

bool IsBrandingOption(const char* option) {
  for (const char* o : {"--icon", "--image", "--version-info", "--execution-level"})
    if (std::strcmp(option, o) == 0) return true;
  return false;
}

void SetBrandingOption(BrandingOptions& options, const char* option, const char* value) {
  if (std::strcmp(option, "--icon") == 0) options.icon = value;
  if (std::strcmp(option, "--image") == 0) options.image = value;
  if (std::strcmp(option, "--version-info") == 0) options.versionInfo.push_back(value);
  if (std::strcmp(option, "--execution-level") == 0) options.executionLevel = value;
}

namespace {

bool ReadInput(const std::string& path, PeBytes& bytes, std::string& error) {
  if (ReadWholeFile(path.c_str(), bytes)) return true;
  error = "cannot read " + path;
  return false;
}

}  // namespace

bool BrandStub(const BrandingOptions& options, const std::string& stubName, PeBytes& stub,
               std::string& error) {
  if (stub.size() < 2 || stub[0] != 'M' || stub[1] != 'Z') {
    error = "--icon, --image, --version-info and --execution-level brand a Windows installer; " +
            stubName + " is not a Windows program";
    return false;
  }
  ResourceTree tree;
  if (!ReadResources(stub, tree, error)) {
    error = stubName + ": " + error;
    return false;
  }
  PeBytes file;
  if (!options.icon.empty()) {
    if (!ReadInput(options.icon, file, error)) return false;
    if (!SetIconFromFile(tree, IDI_INSTALLER, file, error)) {
      error = options.icon + ": " + error;
      return false;
    }
  }
  if (!options.image.empty()) {
    if (!ReadInput(options.image, file, error)) return false;
    if (!SetBitmapFromFile(tree, IDB_SIDE_BITMAP, file, error)) {
      error = options.image + ": " + error;
      return false;
    }
  }
  if (!options.versionInfo.empty() && !SetVersionInfo(tree, options.versionInfo, error))
    return false;
  if (!options.executionLevel.empty() && !SetExecutionLevel(tree, options.executionLevel, error))
    return false;
  PeBytes branded;
  if (!ReplaceResources(stub, tree, branded, error)) {
    error = stubName + ": " + error;
    return false;
  }
  stub.swap(branded);
  return true;
}
