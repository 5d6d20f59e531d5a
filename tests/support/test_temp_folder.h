// Test helper: a fresh folder under the system's temporary folder, removed with everything in
// it (read-only entries too) when the helper goes away. Path() gives the program's own name form
// ('\\' between folders) with a trailing separator.
#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/system.h"

class TempFolder {
 public:
  TempFolder() {
    namespace fs = std::filesystem;
    static std::atomic<int> counter{0};
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = base / ("kelvox-test-" + std::to_string(TickCount()) + "-" +
                                   std::to_string(counter++));
      if (fs::create_directory(candidate, ec)) {
        root_ = candidate;
        break;
      }
    }
    path_ = root_.string();
    for (char& c : path_)
      if (c == '/') c = '\\';
    if (path_.empty() || path_.back() != '\\') path_ += '\\';
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (root_.empty()) return;
    // Read-only entries would stop the removal on Windows.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }
  bool Ok() const { return !root_.empty(); }

 private:
  std::filesystem::path root_;
  std::string path_;
};
