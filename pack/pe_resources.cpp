#include "pack/pe_resources.h"

#include "pack/pe_image.h"

namespace {

bool ReadTree(const PeBytes& file, const PeImage& image, ResourceTree& tree, std::string& error) {
  tree.entries.clear();
  if (image.resourceSection < 0) return true;
  const PeSection& s = image.sections[image.resourceSection];
  // The tree is read from the section's bytes in the file; the zeros of memory beyond them
  // hold no resources.
  uint32_t size = s.rawSize < s.virtualSize || s.virtualSize == 0 ? s.rawSize : s.virtualSize;
  PeBytes section(file.begin() + s.rawPointer, file.begin() + s.rawPointer + size);
  if (!ParseResourceSection(section, s.virtualAddress, tree, error)) {
    error = "cannot read the program's resources: " + error;
    return false;
  }
  return true;
}

}  // namespace

bool ReadResources(const PeBytes& file, ResourceTree& tree, std::string& error) {
  PeImage image;
  return ParsePeImage(file, image, error) && ReadTree(file, image, tree, error);
}

bool ReplaceResources(const PeBytes& file, const ResourceTree& tree, PeBytes& out,
                      std::string& error) {
  PeImage image;
  ResourceTree old;
  if (!ParsePeImage(file, image, error) || !ReadTree(file, image, old, error)) return false;
  PeBytes section = BuildResourceSection(tree, NewResourceRva(image));
  return WithResourceSection(file, image, section, out, error);
}
