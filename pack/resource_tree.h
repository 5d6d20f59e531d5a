// The resources of a Windows program as a flat list of entries (type, name, language, data),
// read from a resource section and built into a new one. Reading checks every offset against
// the section and refuses loops, trees deeper than type/name/language, data past the end of
// the section and entries that share bytes; building lays out the directory tables, the name
// strings, the data entries and the data (8-byte aligned) in the order the loader searches.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pack/pe_bytes.h"

// Resource types used by the installer builder.
constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceBitmap = 2;
constexpr uint16_t kResourceIconGroup = 14;
constexpr uint16_t kResourceVersion = 16;
constexpr uint16_t kResourceManifest = 24;

// A type or a name: a number, or a string when `text` is not empty.
struct ResourceKey {
  uint16_t id = 0;
  std::u16string text;

  ResourceKey() = default;
  ResourceKey(uint16_t number) : id(number) {}  // NOLINT: ids are written as plain numbers
  explicit ResourceKey(std::u16string name) : text(std::move(name)) {}
  bool operator==(const ResourceKey& o) const { return id == o.id && text == o.text; }
  bool operator!=(const ResourceKey& o) const { return !(*this == o); }
};

// The loader's order: strings first (compared upper-cased), then numbers.
bool KeyBefore(const ResourceKey& a, const ResourceKey& b);

struct ResourceEntry {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  PeBytes data;
};

class ResourceTree {
 public:
  std::vector<ResourceEntry> entries;  // kept in the loader's order by Set and Parse

  // The entry of that type and name (any language), or null.
  const ResourceEntry* Find(const ResourceKey& type, const ResourceKey& name) const;
  // Adds the entry, replacing one of the same type, name and language.
  void Set(ResourceEntry entry);
  // Removes every entry of that type and name (all languages); returns how many.
  size_t Remove(const ResourceKey& type, const ResourceKey& name);
};

// The tree of a resource section that is loaded at `sectionRva`.
bool ParseResourceSection(const PeBytes& section, uint32_t sectionRva, ResourceTree& tree,
                          std::string& error);

// A resource section for `tree`, to be loaded at `sectionRva`.
PeBytes BuildResourceSection(const ResourceTree& tree, uint32_t sectionRva);
