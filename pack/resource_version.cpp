// Version information is a tree of blocks, each: length, value length, type (1 text, 0 binary),
// a UTF-16 key, padding to 4 bytes, the value, padding, then the child blocks. The root holds
// the fixed numeric versions; a StringFileInfo holds one table of strings for a language and
// code page; VarFileInfo's Translation names that pair for the shell to look up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pack/resource_version.h"
#include "platform/charset.h"

namespace {

const char* const kKeys[] = {"ProductName",     "ProductVersion", "FileVersion",      "CompanyName",
                             "FileDescription", "LegalCopyright", "OriginalFilename", "Comments"};
constexpr uint16_t kUnicodeCodePage = 1200;

std::u16string Wide(const std::string& utf8) {
  std::vector<WChar> units(utf8.size() + 1);
  Utf8ToWide(utf8.c_str(), units.data(), units.size());
  return std::u16string(units.data());
}

// One block; `children` are blocks already built.
PeBytes Block(const std::u16string& key, uint16_t type, const PeBytes& value, uint16_t valueLength,
              const std::vector<PeBytes>& children) {
  PeBytes b;
  Add16(b, 0);  // the length, set below
  Add16(b, valueLength);
  Add16(b, type);
  for (char16_t c : key) Add16(b, c);
  Add16(b, 0);
  PadTo(b, 4);
  b.insert(b.end(), value.begin(), value.end());
  for (const PeBytes& child : children) {
    PadTo(b, 4);
    b.insert(b.end(), child.begin(), child.end());
  }
  Put16(b.data(), static_cast<uint32_t>(b.size()));
  return b;
}

PeBytes StringBlock(const std::u16string& key, const std::u16string& text) {
  PeBytes value;
  for (char16_t c : text) Add16(value, c);
  Add16(value, 0);
  return Block(key, 1, value, static_cast<uint16_t>(text.size() + 1), {});
}

// "1.2.3.4" (up to four numbers of 0 to 65535; text may follow, "1.2 beta") as two words.
bool DottedVersion(const std::string& text, uint32_t& high, uint32_t& low) {
  uint32_t parts[4] = {0, 0, 0, 0};
  const char* p = text.c_str();
  for (int i = 0; i < 4; ++i) {
    if (*p < '0' || *p > '9') return false;
    char* end;
    unsigned long v = std::strtoul(p, &end, 10);
    if (v > 0xFFFF) return false;
    parts[i] = static_cast<uint32_t>(v);
    p = end;
    if (*p != '.' || p[1] < '0' || p[1] > '9') break;
    ++p;
  }
  high = parts[0] << 16 | parts[1];
  low = parts[2] << 16 | parts[3];
  return true;
}

}  // namespace

bool SetVersionInfo(ResourceTree& tree, const std::vector<std::string>& pairs, std::string& error) {
  std::vector<std::pair<std::string, std::string>> strings;  // in kKeys order
  uint16_t language = 0x409;
  for (const std::string& pair : pairs) {
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq),
                value = eq == std::string::npos ? "" : pair.substr(eq + 1);
    if (eq == std::string::npos || key.empty()) {
      error = "--version-info takes KEY=VALUE, not " + pair;
      return false;
    }
    if (key == "Language") {
      char* end;
      unsigned long id = std::strtoul(value.c_str(), &end, 0);
      if (value.empty() || *end != 0 || id == 0 || id > 0xFFFF) {
        error = "Language takes a language id such as 0x0409, not " + value;
        return false;
      }
      language = static_cast<uint16_t>(id);
      continue;
    }
    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    if (!known) {
      error = "unknown version field " + key + " (";
      for (const char* k : kKeys) error += std::string(k) + ", ";
      error += "Language)";
      return false;
    }
    for (auto it = strings.begin(); it != strings.end();)  // the last value given counts
      it = it->first == key ? strings.erase(it) : it + 1;
    strings.emplace_back(key, value);
  }
  std::string fileVersion, productVersion;
  for (const auto& s : strings) {
    if (s.first == "FileVersion") fileVersion = s.second;
    if (s.first == "ProductVersion") productVersion = s.second;
  }
  uint32_t fileHigh = 0, fileLow = 0, productHigh = 0, productLow = 0;
  if (!fileVersion.empty() && !DottedVersion(fileVersion, fileHigh, fileLow)) {
    error =
        "FileVersion must begin with a dotted version of numbers up to 65535 such as 1.2.3.4, "
        "not " +
        fileVersion;
    return false;
  }
  if (!productVersion.empty() && !DottedVersion(productVersion, productHigh, productLow)) {
    error =
        "ProductVersion must begin with a dotted version of numbers up to 65535 such as "
        "1.2.3.4, not " +
        productVersion;
    return false;
  }
  // Each numeric version defaults to the other.
  if (fileVersion.empty()) {
    fileHigh = productHigh;
    fileLow = productLow;
  }
  if (productVersion.empty()) {
    productHigh = fileHigh;
    productLow = fileLow;
  }

  PeBytes fixed;
  for (uint32_t v : {0xFEEF04BDu, 0x00010000u, fileHigh, fileLow, productHigh, productLow,
                     0x3Fu,        // the flags that are defined
                     0u,           // none set: a release build
                     0x00040004u,  // for Windows NT, 32-bit
                     1u,           // an application
                     0u, 0u, 0u})  // no subtype, no date
    Add32(fixed, v);
  std::vector<PeBytes> table;
  for (const char* k : kKeys)
    for (const auto& s : strings)
      if (s.first == k) table.push_back(StringBlock(Wide(s.first), Wide(s.second)));
  char tableKey[9];
  std::snprintf(tableKey, sizeof tableKey, "%04X%04X", language, kUnicodeCodePage);
  PeBytes stringFileInfo =
      Block(u"StringFileInfo", 1, {}, 0, {Block(Wide(tableKey), 1, {}, 0, table)});
  PeBytes translation;
  Add16(translation, language);
  Add16(translation, kUnicodeCodePage);
  PeBytes varFileInfo =
      Block(u"VarFileInfo", 1, {}, 0, {Block(u"Translation", 0, translation, 4, {})});

  ResourceEntry entry;
  entry.type = kResourceVersion;
  entry.name = 1;
  entry.language = language;
  entry.data = Block(u"VS_VERSION_INFO", 0, fixed, static_cast<uint16_t>(fixed.size()),
                     {stringFileInfo, varFileInfo});
  tree.Remove(kResourceVersion, 1);
  tree.Set(std::move(entry));
  return true;
}
