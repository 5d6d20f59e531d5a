// Scratch files for tests, in the test framework's temporary folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A path for name in the temporary folder (the file is not created).
std::string TempPath(const std::string& name);
// Writes bytes to a fresh temporary file and returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);
