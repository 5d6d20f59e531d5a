// The front ends' bounded copy: cut to the buffer, always terminated, never past it.
#include "driver/copy_cut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The buffer holds size bytes of room and a guard byte after them that must stay untouched.
TEST(CopyCut, CutsToTheBufferAndTerminates) {
  struct Case {
    const char* text;
    size_t size;
    const char* expected;
  };
  const Case cases[] = {
      {"setup.exe", 16, "setup.exe"},
      {"setup.exe", 10, "setup.exe"},  // exactly fits with its terminator
      {"setup.exe", 9, "setup.ex"},
      {"setup.exe", 1, ""},
      {"", 4, ""},
  };
  for (const Case& c : cases) {
    char buffer[17];
    std::memset(buffer, '#', sizeof buffer);
    CopyCut(buffer, c.size, c.text);
    EXPECT_STREQ(buffer, c.expected) << c.text << " in " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << c.text << " in " << c.size;
  }
}

TEST(CopyCut, SizeZeroWritesNothing) {
  char buffer[2] = {'#', '#'};
  CopyCut(buffer, 0, "text");
  EXPECT_EQ(buffer[0], '#');
}
