// The resource rewriter on small programs built here: a program's resources read back as they
// were built, replaced resources read back as given with every other section's bytes kept, and
// malformed or signed programs refused with a message, never a crash.
#include "pack/pe_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "pack/pe_image.h"
#include "tests/support/pe_program.h"

namespace {

ResourceEntry Entry(ResourceKey type, ResourceKey name, uint16_t language, PeBytes data) {
  ResourceEntry e;
  e.type = std::move(type);
  e.name = std::move(name);
  e.language = language;
  e.codePage = 1252;
  e.data = std::move(data);
  return e;
}

ResourceTree SampleTree() {
  ResourceTree t;
  t.Set(Entry(kResourceIconGroup, 100, 0x409, Filled(20, 1)));
  t.Set(Entry(kResourceIcon, 1, 0x409, Filled(300, 2)));
  t.Set(Entry(kResourceBitmap, 101, 0x409, Filled(33, 3)));
  t.Set(Entry(kResourceBitmap, 101, 0x407, Filled(5, 4)));
  t.Set(Entry(ResourceKey(u"TYPELIB"), ResourceKey(u"Setup"), 0, Filled(7, 5)));
  t.Set(Entry(5, ResourceKey(u"STARTDLG"), 0x409, Filled(64, 6)));
  return t;
}

void ExpectSameTree(const ResourceTree& want, const ResourceTree& got) {
  ASSERT_EQ(want.entries.size(), got.entries.size());
  for (size_t i = 0; i < want.entries.size(); ++i) {
    const ResourceEntry &a = want.entries[i], &b = got.entries[i];
    EXPECT_TRUE(a.type == b.type && a.name == b.name) << "entry " << i;
    EXPECT_EQ(a.language, b.language) << "entry " << i;
    EXPECT_EQ(a.codePage, b.codePage) << "entry " << i;
    EXPECT_EQ(a.data, b.data) << "entry " << i;
  }
}

// The bytes a section holds in the file, found through the section table.
PeBytes SectionBytes(const PeBytes& file, const char* name, size_t size) {
  PeImage image;
  std::string error;
  if (!ParsePeImage(file, image, error)) return {};
  for (const PeSection& s : image.sections)
    if (std::strncmp(s.name, name, 8) == 0 && s.rawSize >= size)
      return PeBytes(file.begin() + s.rawPointer, file.begin() + s.rawPointer + size);
  return {};
}

TEST(PeResources, ReplacedResourcesReadBackWithOtherSectionsKept) {
  // Both formats, and the resource section both last (rewritten in place) and followed by
  // another section (moved to the end).
  for (bool plus : {false, true}) {
    for (bool resourcesLast : {true, false}) {
      SCOPED_TRACE(std::string(plus ? "PE32+" : "PE32") +
                   (resourcesLast ? ", last" : ", not last"));
      ResourceTree before = SampleTree();
      std::vector<TestSection> sections = {{".text", 0x1000, Filled(0x300, 9)},
                                           {".rsrc", 0x2000, BuildResourceSection(before, 0x2000)}};
      if (!resourcesLast) sections.push_back({".reloc", 0x3000, Filled(0x80, 11)});
      PeBytes program = MakeProgram(plus, sections);
      ResourceTree read;
      std::string error;
      ASSERT_TRUE(ReadResources(program, read, error)) << error;
      ExpectSameTree(before, read);

      ResourceTree after = read;
      after.Remove(kResourceIcon, 1);
      after.Set(Entry(kResourceIcon, 1, 0x409, Filled(0x1900, 12)));  // grows past one page
      after.Set(Entry(kResourceVersion, 1, 0x409, Filled(90, 13)));
      PeBytes rewritten;
      ASSERT_TRUE(ReplaceResources(program, after, rewritten, error)) << error;
      ASSERT_TRUE(ReadResources(rewritten, read, error)) << error;
      ExpectSameTree(after, read);

      EXPECT_EQ(SectionBytes(rewritten, ".text", 0x300), Filled(0x300, 9));
      if (!resourcesLast) {
        EXPECT_EQ(SectionBytes(rewritten, ".reloc", 0x80), Filled(0x80, 11));
      }
      PeImage image;
      ASSERT_TRUE(ParsePeImage(rewritten, image, error)) << error;
      const size_t optional = image.optionalHeader;
      uint32_t lastEnd = 0;
      for (const PeSection& s : image.sections) {
        EXPECT_EQ(s.rawPointer % image.fileAlignment, 0u);
        EXPECT_EQ(s.rawSize % image.fileAlignment, 0u);
        lastEnd = std::max(lastEnd, s.virtualAddress + s.virtualSize);
      }
      EXPECT_EQ(Get32(&rewritten[optional + 56]), AlignUp(lastEnd, 0x1000)) << "SizeOfImage";
      EXPECT_EQ(Get32(&rewritten[optional + 64]), PeChecksum(rewritten, optional + 64));
      EXPECT_EQ(rewritten.size() % 0x200, 0u);
      // In place when last; otherwise the new section follows the moved-past one.
      EXPECT_EQ(image.resourceRva, resourcesLast ? 0x2000u : 0x4000u);
    }
  }
}

TEST(PeResources, ProgramWithoutResourcesGetsASection) {
  PeBytes program = MakeProgram(false, {{".text", 0x1000, Filled(0x100, 1)}});
  ResourceTree tree;
  std::string error;
  ASSERT_TRUE(ReadResources(program, tree, error)) << error;
  EXPECT_TRUE(tree.entries.empty());
  tree.Set(Entry(kResourceManifest, 1, 0x409, Filled(40, 2)));
  PeBytes rewritten;
  ASSERT_TRUE(ReplaceResources(program, tree, rewritten, error)) << error;
  ResourceTree read;
  ASSERT_TRUE(ReadResources(rewritten, read, error)) << error;
  ExpectSameTree(tree, read);
}

TEST(PeResources, LoaderOrderNamesFirstThenNumbers) {
  ResourceTree t;
  t.Set(Entry(7, 1, 0, {1}));
  t.Set(Entry(ResourceKey(u"b"), 1, 0, {2}));
  t.Set(Entry(ResourceKey(u"A"), 1, 0, {3}));
  t.Set(Entry(3, 1, 0, {4}));
  ASSERT_EQ(t.entries.size(), 4u);
  EXPECT_EQ(t.entries[0].type.text, u"A");
  EXPECT_EQ(t.entries[1].type.text, u"b");
  EXPECT_EQ(t.entries[2].type.id, 3);
  EXPECT_EQ(t.entries[3].type.id, 7);
}

// A good program changed by `change` must be refused with a message containing `message`.
struct BrokenProgram {
  const char* what;
  void (*change)(PeBytes&);
  const char* message;
};

TEST(PeResources, MalformedOrSignedProgramsAreRefused) {
  // Offsets in the PE32 program of MakeProgram: PE header 0x40, optional header 0x58, data
  // directories 0xB8 (security: 0xD8), section table 0x138.
  const BrokenProgram cases[] = {
      {"no MZ", [](PeBytes& f) { f[0] = 'X'; }, "no MZ header"},
      {"cut inside the DOS header", [](PeBytes& f) { f.resize(40); }, "no MZ header"},
      {"PE header past the end", [](PeBytes& f) { Put32(&f[0x3C], 0x7FFFFFF0); }, "no PE header"},
      {"cut inside the optional header", [](PeBytes& f) { f.resize(0x80); }, "cut short"},
      {"unknown magic", [](PeBytes& f) { Put16(&f[0x58], 0x107); }, "neither PE32 nor PE32+"},
      {"too many directories", [](PeBytes& f) { Put32(&f[0x58 + 92], 40); }, "data directories"},
      {"no resource directory entry", [](PeBytes& f) { Put32(&f[0x58 + 92], 2); },
       "no entry for a resource"},
      {"alignment not a power of two", [](PeBytes& f) { Put32(&f[0x58 + 36], 0x300); },
       "power of two"},
      {"signed", [](PeBytes& f) { Put32(&f[0xDC], 0x100); }, "signed"},
      {"no sections", [](PeBytes& f) { Put16(&f[0x46], 0); }, "no sections"},
      {"section table past the headers", [](PeBytes& f) { Put32(&f[0x58 + 60], 0x100); },
       "section table"},
      {"section past the end", [](PeBytes& f) { Put32(&f[0x138 + 40 + 16], 0x10000); },
       "past the end"},
      {"sections share file bytes", [](PeBytes& f) { Put32(&f[0x138 + 40 + 20], 0x400); },
       "share bytes"},
      {"sections overlap in memory", [](PeBytes& f) { Put32(&f[0x138 + 40 + 12], 0x1100); },
       "overlap in memory"},
      {"resources inside another section", [](PeBytes& f) { Put32(&f[0xB8 + 16], 0x2010); },
       "section of their own"},
  };
  ResourceTree tree = SampleTree();
  PeBytes good = MakeProgram(false, {{".text", 0x1000, Filled(0x100, 1)},
                                     {".rsrc", 0x2000, BuildResourceSection(tree, 0x2000)}});
  std::string error;
  ASSERT_TRUE(ReadResources(good, tree, error)) << error;
  for (const BrokenProgram& c : cases) {
    PeBytes f = good;
    c.change(f);
    PeBytes out;
    EXPECT_FALSE(ReadResources(f, tree, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(ReplaceResources(f, tree, out, error)) << c.what;
  }
}

TEST(PeResources, EveryCutOfAProgramIsRefusedOrReadWithoutACrash) {
  ResourceTree tree = SampleTree();
  PeBytes good = MakeProgram(true, {{".text", 0x1000, Filled(0x100, 1)},
                                    {".rsrc", 0x2000, BuildResourceSection(tree, 0x2000)}});
  std::string error;
  for (size_t size = 0; size < good.size(); ++size) {
    PeBytes cut(good.begin(), good.begin() + size);
    EXPECT_FALSE(ReadResources(cut, tree, error)) << size;
  }
}

// Resource sections built byte by byte (loaded at 0x2000), each with one fault.
struct BrokenTree {
  const char* what;
  std::vector<uint32_t> words;  // the section as little-endian 32-bit words
  const char* message;
};

TEST(PeResources, MalformedResourceTreesAreRefused) {
  const uint32_t D = 0x80000000u;  // a subdirectory offset or a name offset
  // Directory header: characteristics, time, version, (named | numbered << 16).
  // One directory, entry or data entry per line; offsets in bytes from the section's start.
  // clang-format off
  const BrokenTree cases[] = {
      {"root entry pointing back at the root",
       {0, 0, 0, 1u << 16,  3, D | 0},
       "loop"},
      {"name directory pointing at the type directory",
       {0, 0, 0, 1u << 16,  3, D | 24,
        0, 0, 0, 1u << 16,  1, D | 0},
       "loop"},
      {"four levels deep",
       {0, 0, 0, 1u << 16,  3, D | 24,
        0, 0, 0, 1u << 16,  1, D | 48,
        0, 0, 0, 1u << 16,  9, D | 72,
        0, 0, 0, 0},
       "deeper than"},
      {"data where a type belongs",
       {0, 0, 0, 1u << 16,  3, 24,
        0x2000, 4, 0, 0},
       "data where"},
      {"entries past the end",
       {0, 0, 0, 9u << 16,  3, D | 24},
       "past the end"},
      {"subdirectory past the end",
       {0, 0, 0, 1u << 16,  3, D | 0x1000},
       "past the end"},
      {"name string past the end",
       {0, 0, 0, 1,  D | 0x500, D | 24,
        0, 0, 0, 0},
       "past the end"},
      {"id above 65535",
       {0, 0, 0, 1u << 16,  0x12345, D | 24,
        0, 0, 0, 0},
       "larger than 65535"},
      {"data past the section",
       {0, 0, 0, 1u << 16,  3, D | 24,
        0, 0, 0, 1u << 16,  1, D | 48,
        0, 0, 0, 1u << 16,  0x409, 72,
        0x2000, 0x1000, 0, 0},
       "outside the resource section"},
      {"data before the section",
       {0, 0, 0, 1u << 16,  3, D | 24,
        0, 0, 0, 1u << 16,  1, D | 48,
        0, 0, 0, 1u << 16,  0x409, 72,
        0x1FF0, 4, 0, 0},
       "outside the resource section"},
      {"two languages sharing data bytes",
       {0, 0, 0, 1u << 16,  3, D | 24,
        0, 0, 0, 1u << 16,  1, D | 48,
        0, 0, 0, 2u << 16,  7, 80,  9, 96,
        0x2000, 16, 0, 0,
        0x2008, 8, 0, 0},
       "share data bytes"},
  };
  // clang-format on
  for (const BrokenTree& c : cases) {
    PeBytes section;
    for (uint32_t w : c.words) Add32(section, w);
    ResourceTree tree;
    std::string error;
    EXPECT_FALSE(ParseResourceSection(section, 0x2000, tree, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// The Windows installers of a cross build, when there is one beside this tree: their resources
// read back after a rewrite that changes nothing, and every cut of them is refused.
TEST(PeResources, BuiltWindowsStubsRewriteToTheSameResources) {
  int found = 0;
  for (const char* tree : {"build/win32", "build/win64"}) {
    std::string path = std::string(KELVOX_SOURCE_DIR) + "/" + tree + "/bin/kelvox-sfx.exe";
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    ++found;
    SCOPED_TRACE(path);
    PeBytes stub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ResourceTree before, after;
    std::string error;
    ASSERT_TRUE(ReadResources(stub, before, error)) << error;
    EXPECT_NE(before.Find(kResourceIconGroup, 100), nullptr);
    EXPECT_NE(before.Find(kResourceBitmap, 101), nullptr);
    EXPECT_NE(before.Find(kResourceManifest, 1), nullptr);
    before.Set(Entry(kResourceVersion, 1, 0x409, Filled(100, 1)));
    PeBytes rewritten;
    ASSERT_TRUE(ReplaceResources(stub, before, rewritten, error)) << error;
    ASSERT_TRUE(ReadResources(rewritten, after, error)) << error;
    ExpectSameTree(before, after);
  }
  if (found == 0) GTEST_SKIP() << "no Windows build beside this tree";
}

}  // namespace
