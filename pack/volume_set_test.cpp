// The names of a set of volumes: the first as the archiver makes it, and the rest as the reader
// will look for them.
#include "pack/volume_set.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FirstNameCase {
  const char* given;
  bool newNumbering;
  bool program;
  const char* first;
};

class FirstVolumeNameTest : public ::testing::TestWithParam<FirstNameCase> {};

TEST_P(FirstVolumeNameTest, NamesTheFirstVolume) {
  const FirstNameCase& c = GetParam();
  EXPECT_EQ(FirstVolumeName(c.given, c.newNumbering, c.program), c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, FirstVolumeNameTest,
    ::testing::Values(FirstNameCase{"arc.vop", true, false, "arc.part1.vop"},
                      FirstNameCase{"arc", true, false, "arc.part1.vop"},
                      FirstNameCase{"arc.", true, false, "arc.part1.vop"},
                      FirstNameCase{"setup.exe", true, true, "setup.part1.exe"},
                      FirstNameCase{"setup", true, true, "setup.part1"},
                      FirstNameCase{"arc.part1.vop", true, false, "arc.part1.vop"},
                      FirstNameCase{"arc.PART01.vop", true, false, "arc.PART01.vop"},
                      FirstNameCase{"dir.d/arc", true, false, "dir.d/arc.part1.vop"},
                      FirstNameCase{"arc.vop", false, false, "arc.vop"},
                      FirstNameCase{"setup", false, true, "setup"}));

}  // namespace
