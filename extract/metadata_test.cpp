// Stream names from "STM" sub-blocks: only a plain name after the file's own name is accepted,
// since the name is appended to the output's path as it stands.
#include "extract/metadata.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StreamNameCase {
  const char* name;
  bool plain;
};

class StreamNameTest : public ::testing::TestWithParam<StreamNameCase> {};

TEST_P(StreamNameTest, OnlyPlainNamesPass) {
  std::u16string units;
  for (const char* p = GetParam().name; *p; ++p) units.push_back(static_cast<char16_t>(*p));
  EXPECT_EQ(IsPlainStreamName(units.data(), units.size()),
            GetParam().plain)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Metadata, StreamNameTest,
    ::testing::Values(StreamNameCase{":Zone.Identifier", true},
                      StreamNameCase{":Zone.Identifier:$DATA", true},
                      StreamNameCase{":a", true},
                      StreamNameCase{"", false},
                      StreamNameCase{":", false},
                      StreamNameCase{"Zone", false},             // no leading colon
                      StreamNameCase{":\\..\\..\\x", false},     // climbs out of the folder
                      StreamNameCase{":a/../../x", false},
                      StreamNameCase{":..", false},
                      StreamNameCase{":.", false},
                      StreamNameCase{":a:b", false},             // a type must start with '$'
                      StreamNameCase{":a:$", false},
                      StreamNameCase{":a:$DATA:x", false},
                      StreamNameCase{":C:\\x", false},           // a drive
                      StreamNameCase{":\\\\.\\PhysicalDrive0", false},
                      StreamNameCase{":a\x01", false},
                      StreamNameCase{":a|b", false},
                      StreamNameCase{":a*", false}));

}  // namespace
