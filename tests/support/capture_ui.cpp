// Test user interface.
#include "tests/support/capture_ui.h"

#include <cstring>

// Counts every question and always fills out, so an empty password is passed on as empty while the
// false result reports a cancel.
bool CaptureInterface::AskPassword(const char*, Password& out) {
  ++passwordQuestions;
  out.Set(password.c_str());
  return !password.empty();
}

char CaptureInterface::AskReplace(char* name, size_t size, uint32_t, uint32_t) {
  replaceQuestions.push_back(name);
  char answer = 'N';
  if (!replaceAnswers.empty()) {
    answer = replaceAnswers[0];
    replaceAnswers.erase(0, 1);
  }
  // Only 'R' changes name: renameTo is cut to size - 1 characters and terminated, and a zero size
  // leaves name untouched.
  if (answer == 'R' && size > 0) {
    std::strncpy(name, renameTo.c_str(), size - 1);
    name[size - 1] = 0;
  }
  return answer;
}

std::string CaptureInterface::Text() const {
  std::string all;
  // Each line gets its own '\n', so lines {"a", "b"} give "a\nb\n".
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

bool CaptureInterface::AskYesNo(const char* text, const char* title) {
  questions.push_back(std::string(title) + "|" + text);
  char answer = 'N';
  // Any answer other than 'Y' counts as No.
  if (!yesNoAnswers.empty()) {
    answer = yesNoAnswers[0];
    yesNoAnswers.erase(0, 1);
  }
  return answer == 'Y';
}

int CaptureInterface::AskNextVolume(char* name, size_t size) {
  volumeQuestions.push_back(name);
  // A zero size cancels without using up an answer.
  if (volumeAnswers.empty() || size == 0) return 0;
  std::strncpy(name, volumeAnswers.front().c_str(), size - 1);
  name[size - 1] = 0;
  volumeAnswers.erase(volumeAnswers.begin());
  return 1;
}
