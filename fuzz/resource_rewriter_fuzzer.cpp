// libFuzzer target of the installer builder's resource rewriter. The input is a program file
// (a stub). Its resources are read; when they are, a version resource is added and the program
// laid out again, and the result must read back with exactly the entries written. A refusal
// must come with a message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pack/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PeBytes file(data, data + size);
  ResourceTree tree;
  std::string error;
  if (!ReadResources(file, tree, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  ResourceEntry added;
  added.type = kResourceVersion;
  added.name = 1;
  added.language = 0x409;
  added.data.assign(size % 97 + 1, 0x5A);
  tree.Set(added);
  PeBytes rewritten;
  if (!ReplaceResources(file, tree, rewritten, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  ResourceTree back;
  if (!ReadResources(rewritten, back, error) || back.entries.size() != tree.entries.size())
    std::abort();
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const ResourceEntry &a = tree.entries[i], &b = back.entries[i];
    if (a.type != b.type || a.name != b.name || a.language != b.language || a.data != b.data)
      std::abort();
  }
  return 0;
}
