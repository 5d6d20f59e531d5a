// The branded resources read back: the icon group names the icons that hold the .ico's images,
// the bitmap is the .bmp without its file header, the version information walks as the shell
// walks it, the manifest requests the level given; unusable inputs leave the tree unchanged.
#include "pack/resource_bitmap.h"
#include "pack/resource_icon.h"
#include "pack/resource_manifest.h"
#include "pack/resource_version.h"

#include <gtest/gtest.h>

#include <map>

#include "archive/format.h"
#include "pack/pe_resources.h"
#include "pack/stub_branding.h"
#include "tests/support/pe_program.h"
#include "tests/support/temp_files.h"

namespace {

// Builds one resource entry for a test tree. The language defaults to 0x409, so tests that pass no
// language can check that another language is kept.
ResourceEntry Entry(ResourceKey type, ResourceKey name, PeBytes data, uint16_t language = 0x409) {
  ResourceEntry e;
  e.type = std::move(type);
  e.name = std::move(name);
  e.language = language;
  e.data = std::move(data);
  return e;
}

// An icon group naming the given icon ids.
PeBytes Group(const std::vector<uint16_t>& ids) {
  // The group is a six-byte header with a count at offset 4, then one 14-byte record per icon: 12
  // fixed directory bytes and then the 16-bit icon id.
  PeBytes g;
  Add16(g, 0);
  Add16(g, 1);
  Add16(g, static_cast<uint32_t>(ids.size()));
  for (uint16_t id : ids) {
    PeBytes entry = {32, 32, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0};
    g.insert(g.end(), entry.begin(), entry.end());
    Add16(g, id);
  }
  return g;
}

// An .ico file holding the given images (the width byte of each is its index).
PeBytes Ico(const std::vector<PeBytes>& images) {
  // An .ico file is a six-byte header with a count at offset 4, then 16-byte entries. Each entry
  // has 8 fixed bytes, the image size and the image's offset in the file, and the images follow in
  // order.
  PeBytes f;
  Add16(f, 0);
  Add16(f, 1);
  Add16(f, static_cast<uint32_t>(images.size()));
  // The first image comes right after the directory. For example, two images of 40 and 70 bytes
  // get offsets 6 + 32 = 38 and 38 + 40 = 78.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    PeBytes entry = {static_cast<uint8_t>(16 + i), 16, 0, 0, 1, 0, 32, 0};
    f.insert(f.end(), entry.begin(), entry.end());
    Add32(f, static_cast<uint32_t>(images[i].size()));
    Add32(f, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const PeBytes& image : images) f.insert(f.end(), image.begin(), image.end());
  return f;
}

// The icon ids a group names.
std::vector<uint16_t> GroupIds(const PeBytes& g) {
  std::vector<uint16_t> ids;
  // Reads the 16-bit id at offset 12 of each 14-byte record after the header. A record that runs
  // past the end is not read.
  for (size_t at = 6; at + 14 <= g.size(); at += 14) ids.push_back(Get16(&g[at + 12]));
  return ids;
}

TEST(ResourceBuilders, IconReplacesTheGroupAndOnlyItsIcons) {
  ResourceTree tree;
  // Group 100 names icons 1 to 3 and has language 0x407. Group 200 names only icon 4, which must
  // survive replacing group 100.
  tree.Set(Entry(kResourceIconGroup, 100, Group({1, 2, 3}), 0x407));
  tree.Set(Entry(kResourceIconGroup, 200, Group({4})));
  for (uint16_t id : {1, 2, 3, 4})
    tree.Set(Entry(kResourceIcon, id, Filled(10, static_cast<uint8_t>(id))));
  const std::vector<PeBytes> images = {Filled(40, 50), Filled(70, 60)};
  std::string error;
  ASSERT_TRUE(SetIconFromFile(tree, 100, Ico(images), error)) << error;

  const ResourceEntry* group = tree.Find(kResourceIconGroup, 100);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->language, 0x407) << "the stub's own language is kept";
  std::vector<uint16_t> ids = GroupIds(group->data);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(Get16(&group->data[4]), 2);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_NE(ids[i], 4) << "another group's icon is never reused";
    EXPECT_EQ(group->data[6 + 14 * i], 16 + i) << "the .ico's directory entry is carried over";
    EXPECT_EQ(Get32(&group->data[6 + 14 * i + 8]), images[i].size());
    const ResourceEntry* icon = tree.Find(kResourceIcon, ids[i]);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->data, images[i]);
  }
  size_t icons = 0;
  // Group 200 keeps icon 4, group 100's two new images take two icons, and none of icons 1 to 3
  // remains, so the count is 3.
  for (const ResourceEntry& e : tree.entries) icons += e.type == ResourceKey(kResourceIcon) ? 1 : 0;
  EXPECT_EQ(icons, 3u) << "the old group's third icon is gone, group 200's icon stays";
  ASSERT_NE(tree.Find(kResourceIcon, 4), nullptr);
  EXPECT_EQ(tree.Find(kResourceIcon, 4)->data, Filled(10, 4));
}

// A .bmp of width x height, 8 bits with two colours, `gap` bytes between colours and pixels.
PeBytes Bmp(int32_t width, int32_t height, uint32_t gap = 0) {
  PeBytes f = {'B', 'M'};
  // The pixels start after the 14-byte file header, the 40-byte DIB header, two 4-byte colours and
  // the gap. Rows are padded to 4 bytes: width 80 stays 80, and 80 x 240 rows give 19200 bytes.
  uint32_t pixels = 14 + 40 + 8 + gap,
           rows = static_cast<uint32_t>((width + 3) / 4 * 4 * std::abs(height));
  Add32(f, pixels + rows);
  Add32(f, 0);
  Add32(f, pixels);
  for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) Add32(f, v);
  Add16(f, 1);
  Add16(f, 8);
  // The colours-used field is 2, so ReadDib counts 8 bytes of colour table.
  for (uint32_t v : {0u, rows, 0u, 0u, 2u, 0u}) Add32(f, v);
  Add32(f, 0x00FFFFFF);
  Add32(f, 0x00000000);
  f.resize(f.size() + gap, 0xEE);
  PeBytes bits = Filled(rows, 3);
  f.insert(f.end(), bits.begin(), bits.end());
  return f;
}

TEST(ResourceBuilders, BitmapIsTheFileWithoutItsHeaderAtTheStubsSize) {
  ResourceTree tree;
  PeBytes own = Bmp(80, 240);
  // The stub's own bitmap is the 80 x 240 file without its 14-byte header, the form
  // SetBitmapFromFile stores.
  tree.Set(Entry(kResourceBitmap, 101, PeBytes(own.begin() + 14, own.end())));
  std::string error;
  for (uint32_t gap : {0u, 6u}) {
    PeBytes picture = Bmp(80, -240, gap);  // top-down rows are the same size
    ASSERT_TRUE(SetBitmapFromFile(tree, 101, picture, error)) << error;
    const ResourceEntry* bitmap = tree.Find(kResourceBitmap, 101);
    ASSERT_NE(bitmap, nullptr);
    // The stored data is the 40-byte header and the 8-byte colour table, then the pixels found
    // through the file's pixel offset. The gap bytes between them are left out.
    PeBytes want(picture.begin() + 14, picture.begin() + 14 + 48);
    want.insert(want.end(), picture.begin() + 14 + 48 + gap, picture.end());
    EXPECT_EQ(bitmap->data, want) << "the pixels follow the colours, gap " << gap;
  }
  // Each refused file is checked against this copy, to show that a failure leaves the stored
  // bitmap as it was.
  PeBytes before = tree.Find(kResourceBitmap, 101)->data;
  struct Bad {
    PeBytes file;
    const char* message;
  };
  PeBytes notBmp = Bmp(80, 240);
  notBmp[0] = 'X';
  PeBytes pixelsOutside = Bmp(80, 240);
  // The pixel offset points far past the end of the file, so the bounds check against bmp.size()
  // refuses it.
  Put32(&pixelsOutside[10], 0x100000);
  // The cases are a size other than the stub's 80 x 240, a wrong 'BM' tag, a file too short for
  // its header, and pixels outside the file.
  const Bad bad[] = {{Bmp(100, 100),
                      "100 x 100 pixels; the installer's dialogs are laid out for "
                      "a picture of 80 x 240"},
                     {notBmp, "not a Windows bitmap"},
                     {PeBytes(notBmp.begin() + 14, notBmp.begin() + 20), "not a Windows bitmap"},
                     {pixelsOutside, "pixels lie outside"}};
  for (const Bad& b : bad) {
    EXPECT_FALSE(SetBitmapFromFile(tree, 101, b.file, error)) << b.message;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_EQ(tree.Find(kResourceBitmap, 101)->data, before);
  }
}

TEST(ResourceBuilders, UnusableIconFilesLeaveTheTreeUnchanged) {
  PeBytes pastEnd = Ico({Filled(40, 1)});
  // The first entry's offset field is set to 1000, past the file's end.
  Put32(&pastEnd[6 + 12], 1000);
  PeBytes cursor = Ico({Filled(40, 1)});
  // The type field at offset 2 becomes 2 in place of 1.
  cursor[2] = 2;
  PeBytes cut = Ico({Filled(40, 1)});
  cut.resize(12);
  struct Bad {
    PeBytes file;
    const char* message;
  };
  const Bad bad[] = {{pastEnd, "past its end"},
                     {cursor, "not an icon file"},
                     {Ico({}), "no images"},
                     {cut, "cut short"}};
  ResourceTree tree;
  tree.Set(Entry(kResourceIconGroup, 100, Group({1})));
  tree.Set(Entry(kResourceIcon, 1, Filled(10, 1)));
  for (const Bad& b : bad) {
    // Each case works on its own copy of the tree, so a partial change by one case cannot hide a
    // failure in the next.
    ResourceTree copy = tree;
    std::string error;
    EXPECT_FALSE(SetIconFromFile(copy, 100, b.file, error)) << b.message;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_EQ(copy.entries.size(), 2u);
    EXPECT_EQ(copy.Find(kResourceIconGroup, 100)->data, Group({1}));
  }
}

// Version information walked block by block, as VerQueryValue does.
struct VersionBlock {
  std::u16string key;
  uint16_t type = 0;
  PeBytes value;
  std::vector<VersionBlock> children;
};

// Walks one block as a 16-bit length, a 16-bit value length, a 16-bit type and a zero-terminated
// UTF-16 key. The value and each child start at 4-byte boundaries, and children are read until the
// block's length runs out.
bool Walk(const PeBytes& d, size_t at, VersionBlock& b) {
  if (at + 6 > d.size()) return false;
  size_t length = Get16(&d[at]), valueLength = Get16(&d[at + 2]), end = at + length;
  b.type = Get16(&d[at + 4]);
  // A length below 6 could not even hold the three fields, and the child loop would not advance.
  if (end > d.size() || length < 6) return false;
  size_t p = at + 6;
  for (; p + 2 <= end && Get16(&d[p]) != 0; p += 2)
    b.key.push_back(static_cast<char16_t>(Get16(&d[p])));
  p = AlignUp(p + 2, 4);
  // For type 1 the value length counts UTF-16 characters, so the byte count is twice that number.
  size_t valueBytes = b.type == 1 ? 2 * valueLength : valueLength;
  if (p + valueBytes > end) return false;
  b.value.assign(d.begin() + p, d.begin() + p + valueBytes);
  for (p = AlignUp(p + valueBytes, 4); p < end; p = AlignUp(p, 4)) {
    b.children.emplace_back();
    if (!Walk(d, p, b.children.back())) return false;
    // The next child starts at this child's own length, rounded up at the top of the loop.
    p += Get16(&d[p]);
  }
  return true;
}

std::string Narrow(const PeBytes& utf16) {  // the ASCII values of these tests, terminator dropped
  std::string s;
  // Takes only the low byte of each UTF-16 unit and skips zero units. This reads back ASCII text
  // and drops the terminator.
  for (size_t i = 0; i + 1 < utf16.size(); i += 2)
    if (utf16[i] != 0) s.push_back(static_cast<char>(utf16[i]));
  return s;
}

struct ReadVersion {
  uint32_t file[2] = {}, product[2] = {};
  std::u16string table;
  uint32_t translation = 0;
  std::map<std::string, std::string> strings;
};

ReadVersion Read(const PeBytes& data) {
  ReadVersion v;
  VersionBlock root;
  EXPECT_TRUE(Walk(data, 0, root));
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  // The root value must be the 52-byte fixed part, starting with the signature value checked here.
  if (root.value.size() != 52 || Get32(&root.value[0]) != 0xFEEF04BD) {
    ADD_FAILURE() << "no fixed file information";
    return v;
  }
  // The file version is read as two 32-bit words at offsets 8 and 12, and the product version at
  // offsets 16 and 20.
  v.file[0] = Get32(&root.value[8]);
  v.file[1] = Get32(&root.value[12]);
  v.product[0] = Get32(&root.value[16]);
  v.product[1] = Get32(&root.value[20]);
  for (const VersionBlock& c : root.children) {
    // StringFileInfo is expected to hold one table. The table's key names the language and code
    // page, and its children are the strings.
    if (c.key == u"StringFileInfo" && c.children.size() == 1) {
      v.table = c.children[0].key;
      for (const VersionBlock& s : c.children[0].children) {
        std::string key(s.key.begin(), s.key.end());
        v.strings[key] = Narrow(s.value);
        EXPECT_EQ(s.type, 1);
      }
    }
    // VarFileInfo's single Translation value packs the language in the low word and the code page
    // in the high word.
    if (c.key == u"VarFileInfo" && c.children.size() == 1 && c.children[0].value.size() == 4)
      v.translation = Get32(c.children[0].value.data());
  }
  return v;
}

TEST(ResourceBuilders, VersionInformationReadsBackAsGiven) {
  struct Case {
    std::vector<std::string> pairs;
    uint32_t file[2], product[2];
    uint16_t language;
  };
  const Case cases[] = {
      {{"ProductName=Tool", "FileVersion=1.2.3.4", "ProductVersion=5.6"},
       {0x10002, 0x30004},
       {0x50006, 0},
       0x409},
      {{"ProductVersion=2.10 beta", "CompanyName=Maker", "Language=0x0407"},
       {0x2000A, 0},
       {0x2000A, 0},
       0x407},
      {{"Comments=first", "Comments=last", "FileVersion=65535.0.0.1"},
       {0xFFFF0000, 1},
       {0xFFFF0000, 1},
       0x409},
      {{"LegalCopyright=(c) 2026", "OriginalFilename=setup.exe", "FileDescription=Setup"},
       {0, 0},
       {0, 0},
       0x409},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pairs[0]);
    ResourceTree tree;
    // The stub's own version entry must be replaced, not kept beside the new one, as the count of
    // 1 below checks.
    tree.Set(Entry(kResourceVersion, 1, Filled(8, 1), 0x409));  // a stub's own, replaced
    std::string error;
    ASSERT_TRUE(SetVersionInfo(tree, c.pairs, error)) << error;
    size_t versions = 0;
    for (const ResourceEntry& e : tree.entries)
      versions += e.type == ResourceKey(kResourceVersion) ? 1 : 0;
    EXPECT_EQ(versions, 1u);
    const ResourceEntry* entry = tree.Find(kResourceVersion, 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->language, c.language);
    ReadVersion v = Read(entry->data);
    EXPECT_EQ(v.file[0], c.file[0]);
    EXPECT_EQ(v.file[1], c.file[1]);
    EXPECT_EQ(v.product[0], c.product[0]);
    EXPECT_EQ(v.product[1], c.product[1]);
    char table[9];
    // The table key is the language in four hex digits followed by 04B0. The translation's high
    // word, 1200, is the same value, 0x04B0.
    std::snprintf(table, sizeof table, "%04X04B0", c.language);
    EXPECT_EQ(v.table, std::u16string(table, table + 8));
    EXPECT_EQ(v.translation, c.language | 1200u << 16);
    std::map<std::string, std::string> want;
    // The expected strings skip the Language pair, and a repeated key keeps its last value, as in
    // case 3.
    for (const std::string& p : c.pairs)
      if (p.compare(0, 9, "Language=") != 0)
        want[p.substr(0, p.find('='))] = p.substr(p.find('=') + 1);
    EXPECT_EQ(v.strings, want);
  }
}

TEST(ResourceBuilders, NonAsciiVersionTextsAreUtf16) {
  ResourceTree tree;
  std::string error;
  // The text is UTF-8. Each two-byte sequence must become one UTF-16 unit, as the want below
  // shows.
  ASSERT_TRUE(SetVersionInfo(tree, {"CompanyName=Gr\xC3\xBC\xC3\x9F\x65"}, error)) << error;
  VersionBlock root;
  ASSERT_TRUE(Walk(tree.Find(kResourceVersion, 1)->data, 0, root));
  // This is the first string of the first table under the first child of the root.
  const PeBytes& value = root.children.at(0).children.at(0).children.at(0).value;
  const PeBytes want = {'G', 0, 'r', 0, 0xFC, 0, 0xDF, 0, 'e', 0, 0, 0};
  EXPECT_EQ(value, want);
}

TEST(ResourceBuilders, BadVersionFieldsAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"Colour=red", "unknown version field Colour"},
      {"ProductName", "KEY=VALUE"},
      {"=x", "KEY=VALUE"},
      {"FileVersion=beta", "FileVersion must begin with a dotted version"},
      {"ProductVersion=1.70000", "ProductVersion must begin"},
      {"Language=English", "language id"},
      {"Language=0x10000", "language id"},
  };
  for (const auto& c : cases) {
    ResourceTree tree;
    std::string error;
    EXPECT_FALSE(SetVersionInfo(tree, {c.first}, error)) << c.first;
    EXPECT_NE(error.find(c.second), std::string::npos) << c.first << ": " << error;
    // A refused field must leave even an empty tree empty.
    EXPECT_TRUE(tree.entries.empty());
  }
}

const char kManifest[] =
    "<assembly><trustInfo><security><requestedPrivileges>\n"
    "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\n"
    "</requestedPrivileges></security></trustInfo></assembly>";

TEST(ResourceBuilders, ManifestRequestsTheLevelGiven) {
  for (const char* level : {"asInvoker", "highestAvailable", "requireAdministrator"}) {
    ResourceTree tree;
    tree.Set(Entry(kResourceManifest, 1, PeBytes(kManifest, kManifest + sizeof kManifest - 1)));
    std::string error;
    ASSERT_TRUE(SetExecutionLevel(tree, level, error)) << error;
    std::string want = kManifest;
    // Only the level's value changes, and the rest of the manifest stays byte for byte the same.
    want.replace(want.find("asInvoker"), 9, level);
    const PeBytes& data = tree.Find(kResourceManifest, 1)->data;
    EXPECT_EQ(std::string(data.begin(), data.end()), want);
  }
  struct Bad {
    const char* manifest;
    const char* level;
    const char* message;
  };
  // The fourth manifest has a level attribute only after the element has closed, so it counts as
  // having no requestedExecutionLevel. The fifth one ends inside the quoted value.
  const Bad bad[] = {{kManifest, "root", "unknown execution level root"},
                     {nullptr, "asInvoker", "no manifest"},
                     {"<assembly/>", "asInvoker", "no requestedExecutionLevel"},
                     {"<requestedExecutionLevel uiAccess=\"false\"/> level=\"x\"", "asInvoker",
                      "no requestedExecutionLevel"},
                     {"<requestedExecutionLevel level=\"asInv", "asInvoker", "unterminated"}};
  for (const Bad& b : bad) {
    ResourceTree tree;
    if (b.manifest)
      tree.Set(Entry(kResourceManifest, 1, PeBytes(b.manifest, b.manifest + strlen(b.manifest))));
    std::string error;
    EXPECT_FALSE(SetExecutionLevel(tree, b.level, error)) << b.message;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
}

TEST(ResourceBuilders, BrandStubRefusesAPosixStubAndBrandsAWindowsOne) {
  BrandingOptions options;
  options.versionInfo.push_back("ProductName=Tool");
  options.executionLevel = "requireAdministrator";
  PeBytes elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  std::string error;
  // The bytes start with the ELF tag, so BrandStub refuses them.
  EXPECT_FALSE(BrandStub(options, "kelvox-sfx", elf, error));
  EXPECT_NE(error.find("kelvox-sfx is not a Windows program"), std::string::npos) << error;

  ResourceTree tree;
  tree.Set(Entry(kResourceManifest, 1, PeBytes(kManifest, kManifest + sizeof kManifest - 1)));
  // Builds a Windows program whose resource section holds the manifest tree, then reads the
  // branded resources back from its bytes.
  PeBytes stub = MakeProgram(false, {{".text", 0x1000, Filled(0x100, 1)},
                                     {".rsrc", 0x2000, BuildResourceSection(tree, 0x2000)}});
  ASSERT_TRUE(BrandStub(options, "stub.exe", stub, error)) << error;
  ASSERT_TRUE(ReadResources(stub, tree, error)) << error;
  ASSERT_NE(tree.Find(kResourceVersion, 1), nullptr);
  EXPECT_EQ(Read(tree.Find(kResourceVersion, 1)->data).strings["ProductName"], "Tool");
  const PeBytes& manifest = tree.Find(kResourceManifest, 1)->data;
  EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("level=\"requireAdministrator\""),
            std::string::npos);

  // Icons the installer could not live with: past the part of itself it searches for its
  // archive, or holding the bytes it searches for.
  PeBytes signature(kSignatureSize);
  // The archive's signature is padded with zeros to 64 bytes and used as an icon image.
  CopyArchiveSignature(signature.data());
  signature.resize(64, 0);
  // The marker is assembled at run time from two parts.
  const std::string marker = std::string(2, '*') + "*messages**";
  const std::pair<PeBytes, const char*> icons[] = {
      {Filled(500000, 1), "at most"},
      {signature, "holds the bytes"},
      {PeBytes(marker.begin(), marker.end()), "holds the bytes"},
  };
  for (const auto& icon : icons) {
    std::string path = WriteTempFile("branding-icon.ico", Ico({icon.first}));
    BrandingOptions withIcon;
    withIcon.icon = path;
    PeBytes copy = stub;
    EXPECT_FALSE(BrandStub(withIcon, "stub.exe", copy, error)) << icon.second;
    EXPECT_NE(error.find(icon.second), std::string::npos) << error;
    // Each refused icon must leave the copy of the stub unchanged.
    EXPECT_EQ(copy, stub) << "the stub's bytes stay as they were";
  }

  // An icon path that cannot be read makes BrandStub fail with the path in the message.
  options.icon = "/nonexistent/kelvox-test.ico";
  EXPECT_FALSE(BrandStub(options, "stub.exe", stub, error));
  EXPECT_NE(error.find("cannot read /nonexistent/kelvox-test.ico"), std::string::npos) << error;
}

}  // namespace
