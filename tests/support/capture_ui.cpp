// Test user interface.
#include "tests/support/capture_ui.h"

#include <cstring>

bool CaptureInterface::AskPassword(const char*, char* out, size_t size) {
  ++passwordQuestions;
  if (size == 0) return false;
  std::strncpy(out, password.c_str(), size - 1);
  out[size - 1] = 0;
  return !password.empty();
}

std::string CaptureInterface::Text() const {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}
