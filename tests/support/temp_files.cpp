// Scratch files for tests.
#include "tests/support/temp_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

// ctest runs test processes side by side: each process gets names of its own.
std::string TempPath(const std::string& name) {
  static const std::string prefix = "kelvox_" + std::to_string(std::random_device{}()) + "_";
  return testing::TempDir() + prefix + name;
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = TempPath(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}
