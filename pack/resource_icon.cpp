// An .ico file is a directory of images; a program carries the same directory as an icon
// group (entries of 14 bytes that name icon resources by id) and each image as an icon.
#include <set>

#include "pack/resource_icon.h"

namespace {

constexpr size_t kIcoHeader = 6;
constexpr size_t kIcoEntry = 16;
constexpr size_t kGroupEntry = 14;
constexpr uint16_t kDefaultLanguage = 0x409;

// The icon ids a group names; none for data too short to be a group.
std::vector<uint16_t> GroupIcons(const PeBytes& group) {
  std::vector<uint16_t> ids;
  if (group.size() < kIcoHeader) return ids;
  uint32_t count = Get16(&group[4]);
  for (uint32_t i = 0;
       i < count && InRange(kIcoHeader + kGroupEntry * i, kGroupEntry, group.size()); ++i)
    ids.push_back(Get16(&group[kIcoHeader + kGroupEntry * i + 12]));
  return ids;
}

}  // namespace

bool SetIconFromFile(ResourceTree& tree, uint16_t groupId, const PeBytes& ico, std::string& error) {
  if (ico.size() < kIcoHeader || Get16(&ico[0]) != 0 || Get16(&ico[2]) != 1) {
    error = "not an icon file (.ico)";
    return false;
  }
  uint32_t count = Get16(&ico[4]);
  if (count == 0 || !InRange(kIcoHeader, kIcoEntry * count, ico.size())) {
    error = "the icon file has no images or its directory is cut short";
    return false;
  }
  uint16_t language = kDefaultLanguage;
  std::set<uint16_t> used;
  for (const ResourceEntry& e : tree.entries)
    if (e.type == ResourceKey(kResourceIcon) && e.name.text.empty()) used.insert(e.name.id);
  if (const ResourceEntry* old = tree.Find(kResourceIconGroup, groupId)) {
    language = old->language;
    for (uint16_t id : GroupIcons(old->data)) used.erase(id);
  }
  PeBytes group(ico.begin(), ico.begin() + kIcoHeader);
  std::vector<ResourceEntry> icons;
  uint16_t next = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &ico[kIcoHeader + kIcoEntry * i];
    uint32_t size = Get32(e + 8), offset = Get32(e + 12);
    if (size == 0 || !InRange(offset, size, ico.size())) {
      error = "image " + std::to_string(i + 1) + " of the icon file lies past its end";
      return false;
    }
    while (used.count(next) != 0) ++next;
    if (next == 0) {
      error = "the stub has no free icon ids left";
      return false;
    }
    group.insert(group.end(), e, e + 12);  // size, colours, planes, bits, bytes
    Add16(group, next);
    ResourceEntry icon;
    icon.type = kResourceIcon;
    icon.name = next;
    icon.language = language;
    icon.data.assign(ico.begin() + offset, ico.begin() + offset + size);
    icons.push_back(std::move(icon));
    used.insert(next);
  }
  // The tree changes only now that the whole file was read.
  if (const ResourceEntry* old = tree.Find(kResourceIconGroup, groupId))
    for (uint16_t id : GroupIcons(old->data)) tree.Remove(kResourceIcon, id);
  tree.Remove(kResourceIconGroup, groupId);
  for (ResourceEntry& icon : icons) tree.Set(std::move(icon));
  ResourceEntry entry;
  entry.type = kResourceIconGroup;
  entry.name = groupId;
  entry.language = language;
  entry.data = std::move(group);
  tree.Set(std::move(entry));
  return true;
}
