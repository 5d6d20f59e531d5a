// Scratch files for tests.
#include "tests/support/temp_files.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string TempPath(const std::string& name) { return testing::TempDir() + "kelvox_" + name; }

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = TempPath(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}
