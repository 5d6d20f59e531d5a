// The manifest is XML text; only the value of the level attribute of requestedExecutionLevel
// changes, so that the rest (common controls, DPI awareness, supported systems) stays as built.
#include "pack/resource_manifest.h"

bool SetExecutionLevel(ResourceTree& tree, const std::string& level, std::string& error) {
  if (level != "asInvoker" && level != "highestAvailable" && level != "requireAdministrator") {
    error = "unknown execution level " + level +
            " (asInvoker, highestAvailable or requireAdministrator)";
    return false;
  }
  const ResourceEntry* manifest = tree.Find(kResourceManifest, 1);
  if (manifest == nullptr) {
    error = "the stub has no manifest to set the execution level in";
    return false;
  }
  std::string text(manifest->data.begin(), manifest->data.end());
  size_t element = text.find("<requestedExecutionLevel");
  size_t close = element == std::string::npos ? element : text.find('>', element);
  size_t attribute = element == std::string::npos ? element : text.find(" level=\"", element);
  if (attribute == std::string::npos || attribute > close) {
    error = "the stub's manifest has no requestedExecutionLevel level=\"...\" to change";
    return false;
  }
  size_t start = attribute + 8, end = text.find('"', start);
  if (end == std::string::npos || end > close) {
    error = "the stub's manifest has an unterminated execution level";
    return false;
  }
  text.replace(start, end - start, level);
  ResourceEntry entry = *manifest;
  entry.data.assign(text.begin(), text.end());
  tree.Set(std::move(entry));
  return true;
}
