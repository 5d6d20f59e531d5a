// A main for the fuzz targets without libFuzzer: runs LLVMFuzzerTestOneInput once on every file
// named, and on every file of every folder named (sorted, not recursive). Each file's name is
// printed before it runs, so the last name in the output is the input that ended a crash.
// Exit status 0 when every input ran, 1 when a file could not be read or nothing was found.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    // Absolute names: a target may change the current folder.
    std::error_code ec;
    fs::path named = fs::absolute(argv[i], ec);
    if (fs::is_directory(named, ec)) {
      std::vector<std::string> inside;
      for (const auto& entry : fs::directory_iterator(named, ec))
        if (entry.is_regular_file()) inside.push_back(entry.path().string());
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
    } else {
      files.push_back(named.string());
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s FILE|FOLDER...  (no inputs found)\n", argv[0]);
    return 1;
  }
  for (const std::string& name : files) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", name.c_str());
      return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::printf("Running: %s (%zu bytes)\n", name.c_str(), bytes.size());
    std::fflush(stdout);
    // A copy of exactly the input's size, as libFuzzer passes it: a read past the end shows.
    uint8_t* data = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), data);
    LLVMFuzzerTestOneInput(data, bytes.size());
    delete[] data;
  }
  std::printf("Executed %zu inputs\n", files.size());
  return 0;
}
