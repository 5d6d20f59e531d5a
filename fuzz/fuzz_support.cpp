/*
 * Support shared by the fuzz targets: a user interface that prints nothing and answers password
 * prompts with kFuzzPassword, setup done once per process with the error state reset for each
 * input, and one scratch folder per process that is made with mkdtemp and removed at exit.
 * ScratchFolder makes the folder on its first call and registers the removal then.
 * WithHeaderCrcsFixed returns a copy of an input whose archive header CRCs are rewritten to match
 * their headers. Failing to make the folder or write a file aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "archive/archive.h"
#include "archive/header_buffer.h"
#include "report/error_reporter.h"
#include "platform/charset.h"

void QuietInterface::Touch(const char* text) {
  if (text == nullptr) return;
  // The length goes into a volatile, so the whole string is read and a sanitizer sees a bad text,
  // while nothing is shown.
  volatile size_t sink = std::strlen(text);
  (void)sink;
}

bool QuietInterface::AskPassword(const char*, Password& password) {
  password.Set(kFuzzPassword);
  return true;
}

void BeginFuzzInput() {
  static QuietInterface ui;
  // The lambda runs once per process; the reset below runs for each input.
  static bool started = [] {
    InstallErrorReporter();
    SetUserInterface(&ui);
    BuildDbcsTable();
    return true;
  }();
  (void)started;
  Errors().Reset();
}

namespace {
std::string MakeScratchFolder() {
  std::error_code ec;
  std::string base = std::filesystem::temp_directory_path(ec).string();
  // An unreadable or empty temp path falls back to /tmp.
  if (ec || base.empty()) base = "/tmp";
  std::string pattern = base + "/kelvox-fuzz-XXXXXX";
  // mkdtemp replaces the Xs inside pattern, so pattern then holds the made folder's name.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("fuzz: cannot make a scratch folder");
    std::abort();
  }
  // The trailing slash lets callers append a file name directly.
  return pattern + "/";
}

// Declared ahead because ScratchFolder registers it with atexit before its definition.
void RemoveScratchFolder();
}  // namespace

const std::string& ScratchFolder() {
  // Never destroyed: the removal at exit runs after the destructors of function statics.
  static const std::string& folder = *[] {
    auto* made = new std::string(MakeScratchFolder());
    std::atexit(RemoveScratchFolder);
    return made;
  }();
  return folder;
}

namespace {
void RemoveScratchFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path root = ScratchFolder();
  // Entries an archive marked read-only would stop the removal for a user other than root.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // Errors go into ec and are ignored.
  fs::remove_all(root, ec);
}
}  // namespace

void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // An empty input skips fwrite but still leaves an empty file; any failure to open, write or
  // close aborts.
  if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

std::vector<uint8_t> WithHeaderCrcsFixed(const uint8_t* data, size_t size) {
  // The signature is looked for only in the first kSignatureSearchBuffer bytes; an input without
  // one gives an empty vector.
  size_t searched = size < size_t(kSignatureSearchBuffer) ? size : size_t(kSignatureSearchBuffer);
  size_t pos = 0;
  while (pos + kSignatureSize <= searched && !IsArchiveSignature(data + pos)) ++pos;
  if (pos + kSignatureSize > searched) return {};
  std::vector<uint8_t> fixed(data, data + size);
  bool changed = false;
  BlockHeader block;
  MainHeader main;
  EndArchiveHeader end;
  auto file = std::make_unique<FileHeader>();
  auto sub = std::make_unique<FileHeader>();
  // Each step parses one block header in place, rewrites its CRC when it differs, then moves past
  // the header, its data and, for file and sub entries, their packed bytes.
  for (pos += kSignatureSize; pos < size;) {
    HeaderBuffer buffer(fixed.data() + pos, size - pos);
    uint32_t dataSize = 0;
    if (ReadBlockHeaderBytes(buffer, HeaderTargets{block, main, *file, *sub, end}, &dataSize) !=
        HeaderStatus::kParsed)
      break;
    bool entry = block.type == kBlockFile || block.type == kBlockSub;
    const FileHeader& h = block.type == kBlockFile ? *file : *sub;
    uint16_t crc = buffer.HeaderCrc(entry && (h.flags & kFileOldComment));
    if (buffer.Available() > 2 && block.crc != crc) {
      // The CRC is stored low byte first in the block's first two bytes.
      fixed[pos] = static_cast<uint8_t>(crc);
      fixed[pos + 1] = static_cast<uint8_t>(crc >> 8);
      changed = true;
    }
    // The headers after such a main header are encrypted and cannot be parsed, so the walk ends.
    if (block.type == kBlockMain && (block.flags & kMainEncryptedHeaders)) break;
    uint64_t step = block.size + uint64_t(dataSize);
    if (entry) {
      if (h.packedTotal >= size) break;
      step += h.packedTotal;
    }
    // A step reaching the end of the input ends the walk, so pos stays below size.
    if (step >= size - pos) break;
    pos += static_cast<size_t>(step);
  }
  // An empty result tells the caller that a second run would repeat the first.
  if (!changed) return {};
  return fixed;
}
