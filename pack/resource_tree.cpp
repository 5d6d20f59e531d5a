/*
 * Reads a resource section into a flat list of entries and writes a list back as a section.
 * SectionReader walks the directories recursively from offset 0 and fills one shared path entry
 * with the type, name and language on the way down. At each data leaf it appends an entry, and it
 * records visited offsets and data ranges so that loops and overlaps are refused. Entries are
 * ordered by EntryBefore: type, then name, then language. Parse and Build both sort by it.
 * BuildResourceSection works out every offset before writing a byte, because directory entries
 * point forward to tables written later.
 */
#include "pack/resource_tree.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

constexpr size_t kDirectoryHeader = 16;
constexpr size_t kDirectoryEntry = 8;
constexpr size_t kDataEntry = 16;
constexpr uint32_t kHighBit = 0x80000000u;

// Only ASCII letters are folded; 'b' (0x62) becomes 'B' (0x42), and every other unit compares by
// its raw value.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool EntryBefore(const ResourceEntry& a, const ResourceEntry& b) {
  if (a.type != b.type) return KeyBefore(a.type, b.type);
  if (a.name != b.name) return KeyBefore(a.name, b.name);
  return a.language < b.language;
}

// One walk over a section, with the offsets already visited (a second visit is a loop).
class SectionReader {
 public:
  SectionReader(const PeBytes& section, uint32_t rva, std::string& error)
      : s_(section), rva_(rva), error_(error) {}

  bool Directory(uint32_t offset, int level, ResourceEntry& path, ResourceTree& tree) {
    // visited_ holds directory and data-entry offsets together, so any offset reached a second
    // time fails.
    if (!visited_.insert(offset).second) return Fail("the resource tree has a loop");
    if (!InRange(offset, kDirectoryHeader, s_.size()))
      return Fail("a resource directory lies past the end of the section");
    // The named and numbered counts at header bytes 12 and 14 are summed, and the sum is widened
    // before multiplying. For example, 3 named plus 5 numbered gives 8 entries, which take 64
    // bytes after the 16-byte header.
    uint32_t count = static_cast<uint32_t>(Get16(&s_[offset + 12])) + Get16(&s_[offset + 14]);
    if (!InRange(offset + kDirectoryHeader, kDirectoryEntry * uint64_t{count}, s_.size()))
      return Fail("a resource directory's entries run past the end of the section");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = &s_[offset + kDirectoryHeader + kDirectoryEntry * i];
      uint32_t name = Get32(e), target = Get32(e + 4);
      ResourceKey key;
      // With the high bit set, the low 31 bits are the section offset of a length-prefixed UTF-16
      // name.
      if (name & kHighBit) {
        if (!String(name & ~kHighBit, key.text)) return false;
      } else if (name > 0xFFFF) {
        return Fail("a resource id is larger than 65535");
      } else {
        key.id = static_cast<uint16_t>(name);
      }
      // path is shared by the whole recursion and each level overwrites only its own field. A
      // second name under the same type therefore keeps the type and replaces only the name.
      if (level == 0) path.type = key;
      if (level == 1) path.name = key;
      if (level == 2) path.language = key.id;
      bool subdirectory = (target & kHighBit) != 0;
      // Level 0 is the type, 1 the name and 2 the language; only language entries may point to
      // data.
      if (level < 2 && !subdirectory)
        return Fail("the resource tree has data where a type or name directory belongs");
      if (level == 2 && subdirectory)
        return Fail("the resource tree is deeper than type, name and language");
      if (level == 2 && !key.text.empty())
        return Fail("a resource language is a string instead of a number");
      if (subdirectory) {
        if (!Directory(target & ~kHighBit, level + 1, path, tree)) return false;
      } else if (!Data(target, path, tree)) {
        return false;
      }
    }
    return true;
  }

  // Entries whose data share bytes would be changed together: refused.
  bool CheckOverlaps() {
    // Pairs sort by start, then by end, so two ranges overlap exactly when one ends past the next
    // one's start. For example, [100,140) and [132,150) fail because 140 > 132.
    std::sort(ranges_.begin(), ranges_.end());
    for (size_t i = 1; i < ranges_.size(); ++i)
      if (ranges_[i - 1].second > ranges_[i].first) return Fail("two resources share data bytes");
    return true;
  }

 private:
  bool Fail(const char* message) {
    error_ = message;
    return false;
  }

  bool String(uint32_t offset, std::u16string& text) {
    if (!InRange(offset, 2, s_.size()))
      return Fail("a resource name lies past the end of the section");
    uint32_t length = Get16(&s_[offset]);
    // An empty text would turn the key into a number under ResourceKey's rule, so it is refused
    // here.
    if (length == 0) return Fail("a resource name is empty");
    if (!InRange(offset + 2, 2ull * length, s_.size()))
      return Fail("a resource name runs past the end of the section");
    text.clear();
    for (uint32_t i = 0; i < length; ++i)
      text.push_back(static_cast<char16_t>(Get16(&s_[offset + 2 + 2 * i])));
    return true;
  }

  bool Data(uint32_t offset, ResourceEntry& path, ResourceTree& tree) {
    if (!visited_.insert(offset).second) return Fail("two resources share one data entry");
    if (!InRange(offset, kDataEntry, s_.size()))
      return Fail("a resource data entry lies past the end of the section");
    uint32_t rva = Get32(&s_[offset]), size = Get32(&s_[offset + 4]);
    // The data entry holds an RVA, and subtracting the section's RVA gives the byte offset. rva <
    // rva_ is tested first so the unsigned subtraction cannot wrap. For example, a section at
    // 0x5000 with data at 0x5230 gives offset 0x230.
    if (rva < rva_ || !InRange(rva - rva_, size, s_.size()))
      return Fail("a resource's data lies outside the resource section");
    // The end is computed in 64 bits so that rva + size cannot wrap.
    ranges_.emplace_back(rva, static_cast<uint64_t>(rva) + size);
    ResourceEntry entry;
    entry.type = path.type;
    entry.name = path.name;
    entry.language = path.language;
    entry.codePage = Get32(&s_[offset + 8]);
    entry.data.assign(s_.begin() + (rva - rva_), s_.begin() + (rva - rva_) + size);
    tree.entries.push_back(std::move(entry));
    return true;
  }

  const PeBytes& s_;
  uint32_t rva_;
  std::string& error_;
  std::set<uint32_t> visited_;
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
};

}  // namespace

bool KeyBefore(const ResourceKey& a, const ResourceKey& b) {
  bool aText = !a.text.empty(), bText = !b.text.empty();
  // Any string key sorts before any numeric key, whatever the id.
  if (aText != bText) return aText;
  if (!aText) return a.id < b.id;
  size_t n = std::min(a.text.size(), b.text.size());
  for (size_t i = 0; i < n; ++i)
    if (Upper(a.text[i]) != Upper(b.text[i])) return Upper(a.text[i]) < Upper(b.text[i]);
  // When one name is a prefix of the other, the shorter sorts first, so "ICON" comes before
  // "ICONS".
  return a.text.size() < b.text.size();
}

// With the entries in the loader's order, the first match is the lowest language id.
const ResourceEntry* ResourceTree::Find(const ResourceKey& type, const ResourceKey& name) const {
  for (const ResourceEntry& e : entries)
    if (e.type == type && e.name == name) return &e;
  return nullptr;
}

void ResourceTree::Set(ResourceEntry entry) {
  for (ResourceEntry& e : entries) {
    // Replacing in place keeps the entry's position, because its type, name and language are
    // unchanged.
    if (e.type == entry.type && e.name == entry.name && e.language == entry.language) {
      e = std::move(entry);
      return;
    }
  }
  // No equal entry remains at this point, so upper_bound keeps an ordered vector ordered.
  auto at = std::upper_bound(entries.begin(), entries.end(), entry, EntryBefore);
  entries.insert(at, std::move(entry));
}

size_t ResourceTree::Remove(const ResourceKey& type, const ResourceKey& name) {
  size_t before = entries.size();
  entries.erase(
      std::remove_if(entries.begin(), entries.end(),
                     [&](const ResourceEntry& e) { return e.type == type && e.name == name; }),
      entries.end());
  // This is 0 when nothing matched.
  return before - entries.size();
}

bool ParseResourceSection(const PeBytes& section, uint32_t sectionRva, ResourceTree& tree,
                          std::string& error) {
  // On failure the tree keeps whatever entries were read before the error.
  tree.entries.clear();
  SectionReader reader(section, sectionRva, error);
  ResourceEntry path;
  // Overlaps are checked only after the whole walk, because the ranges come from every branch.
  if (!reader.Directory(0, 0, path, tree) || !reader.CheckOverlaps()) return false;
  // EntryBefore is strict, so a neighbour that is not before the next is equal to it. Names that
  // differ only in case count as equal here: KeyBefore("abc","ABC") and the reverse are both
  // false, so such a pair is refused.
  std::stable_sort(tree.entries.begin(), tree.entries.end(), EntryBefore);
  for (size_t i = 1; i < tree.entries.size(); ++i)
    if (!EntryBefore(tree.entries[i - 1], tree.entries[i])) {
      error = "two resources have the same type, name and language";
      return false;
    }
  return true;
}

PeBytes BuildResourceSection(const ResourceTree& tree, uint32_t sectionRva) {
  // The entries are sorted again so that each type and each name forms one contiguous run.
  std::vector<ResourceEntry> sorted = tree.entries;
  std::stable_sort(sorted.begin(), sorted.end(), EntryBefore);
  // Groups: the types, for each type its names, for each name its languages (entries).
  struct Name {
    ResourceKey key;
    std::vector<size_t> entries;
  };
  struct Type {
    ResourceKey key;
    std::vector<Name> names;
  };
  std::vector<Type> types;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const ResourceEntry& e = sorted[i];
    // Because the entries are sorted, comparing with the last group is enough to start a new one.
    if (types.empty() || types.back().key != e.type) types.push_back({e.type, {}});
    std::vector<Name>& names = types.back().names;
    if (names.empty() || names.back().key != e.name) names.push_back({e.name, {}});
    names.back().entries.push_back(i);
  }
  // Offsets: the directories, the data entries, the strings, then the data.
  size_t size = kDirectoryHeader + kDirectoryEntry * types.size();
  // The root comes first, then the type directories, then the name directories. For example, one
  // type with two names gives: root 16+8=24 bytes, type directory at 24 with 16+16=32 bytes, name
  // directories at 56 and 80 with 24 bytes each, and data entries from 104.
  std::vector<size_t> typeAt, nameAt;
  for (const Type& t : types) {
    typeAt.push_back(size);
    size += kDirectoryHeader + kDirectoryEntry * t.names.size();
  }
  for (const Type& t : types)
    for (const Name& n : t.names) {
      nameAt.push_back(size);
      size += kDirectoryHeader + kDirectoryEntry * n.entries.size();
    }
  // The data entry of sorted[i] sits at dataEntryAt + 16*i, so the language directories can point
  // at it directly.
  size_t dataEntryAt = size;
  size += kDataEntry * sorted.size();
  std::vector<std::pair<const std::u16string*, size_t>> strings;
  // A string's space is reserved when the key is first written. The strings vector keeps that
  // order, and they are written in the same order further down.
  auto addString = [&](const ResourceKey& k) -> uint32_t {
    if (k.text.empty()) return k.id;
    strings.emplace_back(&k.text, size);
    size += 2 + 2 * k.text.size();
    return static_cast<uint32_t>(strings.back().second) | kHighBit;
  };

  PeBytes out;
  // Sorted lists put string keys first, which matches the named-then-numbered counts in the
  // header.
  auto directory = [&](size_t named, size_t numbered) {
    Add32(out, 0);  // characteristics
    Add32(out, 0);  // time stamp: none, so that the same input gives the same installer
    Add32(out, 0);  // version
    Add16(out, static_cast<uint32_t>(named));
    Add16(out, static_cast<uint32_t>(numbered));
  };
  auto countNamed = [](const auto& list) {
    size_t n = 0;
    for (const auto& item : list) n += item.key.text.empty() ? 0 : 1;
    return n;
  };
  directory(countNamed(types), types.size() - countNamed(types));
  for (size_t t = 0; t < types.size(); ++t) {
    Add32(out, addString(types[t].key));
    // The high bit marks a subdirectory; the data-entry pointers written for languages leave it
    // clear.
    Add32(out, static_cast<uint32_t>(typeAt[t]) | kHighBit);
  }
  // nameIndex reads nameAt in the same type-then-name order in which it was filled.
  size_t nameIndex = 0;
  for (const Type& t : types) {
    directory(countNamed(t.names), t.names.size() - countNamed(t.names));
    for (const Name& n : t.names) {
      Add32(out, addString(n.key));
      Add32(out, static_cast<uint32_t>(nameAt[nameIndex++]) | kHighBit);
    }
  }
  for (const Type& t : types)
    for (const Name& n : t.names) {
      directory(0, n.entries.size());
      for (size_t i : n.entries) {
        Add32(out, sorted[i].language);
        Add32(out, static_cast<uint32_t>(dataEntryAt + kDataEntry * i));
      }
    }
  // The data entries point to data placed after the strings.
  size_t dataAt = AlignUp(size, 8);
  // Each RVA is the section RVA plus an offset that is advanced and 8-aligned. For example, a
  // layout ending at 138 puts the first data at 144, and 5 bytes of data move the next one to 152.
  for (const ResourceEntry& e : sorted) {
    Add32(out, static_cast<uint32_t>(sectionRva + dataAt));
    Add32(out, static_cast<uint32_t>(e.data.size()));
    Add32(out, e.codePage);
    Add32(out, 0);
    dataAt = AlignUp(dataAt + e.data.size(), 8);
  }
  for (const auto& s : strings) {
    Add16(out, static_cast<uint32_t>(s.first->size()));
    for (char16_t c : *s.first) Add16(out, c);
  }
  for (const ResourceEntry& e : sorted) {
    // This padding must land each entry on the same offsets that the data-entry loop computed.
    PadTo(out, 8);
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}
