// Writes seed inputs for resource_rewriter_fuzzer: small programs of our own (PE32 and PE32+,
// the resource section last or followed by another, no resources at all) with icon, bitmap,
// manifest and named resources. Usage: make_resource_seeds DIR
#include <cstdio>
#include <string>

#include "pack/resource_tree.h"
#include "tests/support/pe_program.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_resource_seeds DIR\n");
    return 2;
  }
  ResourceTree tree;
  auto add = [&](ResourceKey type, ResourceKey name, uint16_t language, size_t size) {
    ResourceEntry e;
    e.type = type;
    e.name = name;
    e.language = language;
    e.data = Filled(size, static_cast<uint8_t>(size));
    tree.Set(e);
  };
  add(kResourceIconGroup, 100, 0x409, 20);
  add(kResourceIcon, 1, 0x409, 120);
  add(kResourceBitmap, 101, 0x409, 64);
  add(kResourceManifest, 1, 0x409, 90);
  add(ResourceKey(u"TYPELIB"), ResourceKey(u"Setup"), 0, 9);
  int written = 0;
  for (bool plus : {false, true}) {
    for (int layout = 0; layout < 3; ++layout) {
      std::vector<TestSection> sections = {{".text", 0x1000, Filled(0x80, 1)}};
      if (layout < 2) sections.push_back({".rsrc", 0x2000, BuildResourceSection(tree, 0x2000)});
      if (layout == 1) sections.push_back({".reloc", 0x3000, Filled(0x20, 2)});
      PeBytes program = MakeProgram(plus, sections);
      std::string path = std::string(argv[1]) + "/seed" + std::to_string(written++);
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr || std::fwrite(program.data(), 1, program.size(), f) != program.size() ||
          std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
