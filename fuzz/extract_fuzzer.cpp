// libFuzzer target of extraction end to end. The input is a whole file (an archive, or a
// program with one joined to it); it is extracted with the mask "*" as "vop x" does, into an
// empty destination three folders below the process's scratch folder, with the password
// kFuzzPassword and every existing file replaced; then again with the header CRCs set right.
// Checks: besides the sanitizers' own, nothing appears outside the destination (up to the
// scratch folder, and in the root folder), and the destination holds only plain files and
// folders. Files are limited to 64 MiB, so that a small input cannot fill the disk.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "report/error_reporter.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// The folders above the destination, the destination and the archive beside it.
const char* const kAllowed[] = {"up3", "up3/up2", "up3/up2/up1", "up3/up2/up1/dest",
                                "up3/up2/up1/arc.vop"};
const char kDest[] = "up3/up2/up1/dest";

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename());
  return names;
}

// Fails when anything but the allowed entries lies outside the destination, or when the
// destination holds anything but plain files and folders.
void CheckTree(const fs::path& scratch) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(scratch, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string relative = it->path().lexically_relative(scratch).generic_string();
    if (relative.rfind(std::string(kDest) + "/", 0) == 0) {
      fs::file_status status = it->symlink_status(ec);
      if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
        std::fprintf(stderr, "extract_fuzzer: not a plain file or folder: %s\n", relative.c_str());
        std::abort();
      }
      continue;
    }
    if (std::find_if(std::begin(kAllowed), std::end(kAllowed), [&](const char* allowed) {
          return relative == allowed;
        }) == std::end(kAllowed)) {
      std::fprintf(stderr, "extract_fuzzer: written outside the destination: %s\n",
                   relative.c_str());
      std::abort();
    }
  }
  if (ec) {
    std::fprintf(stderr, "extract_fuzzer: cannot walk the scratch folder: %s\n",
                 ec.message().c_str());
    std::abort();
  }
}

// Empties the destination, whatever attributes the archive gave its entries.
void EmptyDest(const fs::path& dest) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dest, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!fs::is_symlink(it->symlink_status(ec)))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dest, ec);
  fs::create_directories(dest, ec);
  if (ec) {
    std::fprintf(stderr, "extract_fuzzer: cannot make %s\n", dest.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlimit limit = {64u << 20, 64u << 20};
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
  return 0;
}

namespace {

void Run(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  // The fuzzer names its corpus and artifacts relative to the folder it started in.
  static const fs::path home = fs::current_path();
  static const fs::path scratch = ScratchFolder();
  static const fs::path box = scratch / "up3/up2/up1";
  static const fs::path dest = scratch / kDest;
  static const std::string archive = (box / "arc.vop").string();
  static const std::set<std::string> rootBefore = Entries("/");
  EmptyDest(dest);
  WriteScratchFile(archive, data, size);

  fs::current_path(dest);
  ExtractOptions options;
  options.command = 'X';
  options.fileMasks.Add("*");
  options.archiveNames.Add(archive.c_str());
  options.password.Set(kFuzzPassword);
  try {
    Extractor extractor;
    extractor.RunExtraction(options);
  } catch (const ProcessExit&) {
  }
  fs::current_path(home);

  CheckTree(scratch);
  if (Entries("/") != rootBefore) {
    std::fprintf(stderr, "extract_fuzzer: the root folder changed\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  std::vector<uint8_t> fixed = WithHeaderCrcsFixed(data, size);
  if (!fixed.empty()) Run(fixed.data(), fixed.size());
  return 0;
}
