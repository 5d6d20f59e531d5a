// Plain text <-> HTML conversions: the cases an installer's texts meet.
#include "textview/text_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

std::string PlainToHtmlOf(const std::string& text) {
  std::vector<char> buffer(PlainToHtmlBufferSize(text.size()), '#');
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  PlainToHtml(buffer.data());
  return buffer.data();
}

std::string HtmlToPlainOf(const std::string& html) {
  char* plain = HtmlToPlain(html.c_str());
  EXPECT_NE(plain, nullptr);
  std::string result = plain != nullptr ? plain : "";
  HeapRelease(plain);
  return result;
}

struct LooksLikeHtmlCase {
  const char* text;
  bool html;
};

TEST(LooksLikeHtmlTest, AClosingTagMakesHtml) {
  const LooksLikeHtmlCase cases[] = {
      {"<b>Bold</b>", true},
      {"One</p>", true},
      {"</>", true},                      // '>' 2 characters after the '<'
      {"</12345678901234567>", true},     // 19 characters after
      {"</123456789012345678>", false},   // 20 characters after
      {"<b>Bold<b>", false},              // opening tags only
      {"a < / b >", false},               // '/' must follow the '<' directly
      {"a </ b", false},                  // no '>' before the end
      {"</", false},
      {"", false},
      {"plain text\r\n", false},
  };
  for (const LooksLikeHtmlCase& c : cases) EXPECT_EQ(LooksLikeHtml(c.text), c.html) << c.text;
}

struct ConversionCase {
  const char* input;
  const char* output;
};

TEST(PlainToHtmlTest, EmptyLinesAndBlankRuns) {
  const ConversionCase cases[] = {
      {"Hello\r\n\r\nWorld", "Hello<br>World"},
      {"a  b", "a &nbsp;b"},
      {"a   b", "a &nbsp;&nbsp;b"},
      {" a", " a"},                                  // a leading blank follows nothing
      {"  a", " &nbsp;a"},
      {"one\r\ntwo", "one\r\ntwo"},                  // a single line break stays
      {"a\r\n\r\n\r\nb", "a<br><br>b"},             // k breaks give k - 1 "<br>"
      {"a\r\n\r\n\r\n\r\nb", "a<br><br><br>b"},
      {"a\n\nb", "a\n\nb"},                          // only CR LF pairs count
      {"a\r\r\n\r\nb", "a\r<br>b"},                   // the run starts at the first whole pair
      {"end\r\n\r\n", "end<br>"},
      {"<b> x", "<b> x"},                            // markup is copied
      {"", ""},
  };
  for (const ConversionCase& c : cases)
    EXPECT_EQ(PlainToHtmlOf(c.input), kStyle + c.output) << c.input;
}

TEST(PlainToHtmlTest, WorstCaseTextFillsItsBufferExactly) {
  // Only blanks: every blank after the first grows to six bytes.
  std::string blanks(200, ' ');
  std::string expected = kStyle + " ";
  for (int i = 1; i < 200; ++i) expected += "&nbsp;";
  EXPECT_EQ(PlainToHtmlOf(blanks), expected);
  EXPECT_LT(expected.size() + 1, PlainToHtmlBufferSize(blanks.size()));
}

// The conversion writes over its own input; with the text moved to a buffer's end it must give
// what it gives with room to spare. Texts from blanks, line-break halves and letters, the
// characters the rules act on.
TEST(PlainToHtmlTest, InPlaceEqualsWithRoomToSpare) {
  const char alphabet[] = {' ', '\r', '\n', 'a', ' ', '\r', '\n'};
  uint32_t state = 12345;
  for (int round = 0; round < 500; ++round) {
    std::string text;
    size_t length = round % 40;
    for (size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      text += alphabet[(state >> 16) % sizeof alphabet];
    }
    std::vector<char> exact(PlainToHtmlBufferSize(text.size()));
    std::vector<char> roomy(exact.size() * 2);
    std::memcpy(exact.data(), text.c_str(), text.size() + 1);
    std::memcpy(roomy.data(), text.c_str(), text.size() + 1);
    ASSERT_TRUE(PlainToHtmlIn(exact.data(), exact.size()));
    ASSERT_TRUE(PlainToHtmlIn(roomy.data(), roomy.size()));
    ASSERT_STREQ(exact.data(), roomy.data()) << "round " << round;
  }
}

TEST(PlainToHtmlTest, TooSmallBufferIsLeftAlone) {
  char buffer[64] = "a  b";
  EXPECT_FALSE(PlainToHtmlIn(buffer, kStyle.size() + 5));  // needs style + 9 + terminator
  EXPECT_STREQ(buffer, "a  b");
  EXPECT_TRUE(PlainToHtmlIn(buffer, kStyle.size() + 10));
  EXPECT_EQ(std::string(buffer), kStyle + "a &nbsp;b");
}

TEST(HtmlToPlainTest, TagsEntitiesAndBreaks) {
  const ConversionCase cases[] = {
      {"<p>One</p>Two<br>Three", "One\r\n\r\nTwo\r\nThree"},
      {"&lt;b&gt;", "b"},                          // each entity up to its own ';'
      {"a &nbsp;b", "a b"},
      {"A&amp;B", "AB"},
      {"a & b", "a & b"},                          // no ';' within reach
      {"a&123456789012345678;b", "ab"},            // ';' 19 characters after the '&'
      {"a&1234567890123456789;b", "a&1234567890123456789;b"},  // 20 characters after
      {"<P>x</P>y<BR>z", "x\r\n\r\ny\r\nz"},       // tags in any letter case
      {"one\r\ntwo", "one two"},                   // a line break is a blank
      {"\r\nlead", "lead"},                        // not at the start
      {"a \r\n  b", "a b"},                        // blank runs count on the output
      {"  a", " a"},
      {"<style>p{x:1}</style>Text", "Text"},
      {"<STYLE>a>b</Style>Text", "Text"},           // a '>' inside the style does not end it
      {"<style>unclosed", ""},
      {"text<b", "text"},                          // an unfinished tag ends the text
      {"<b>Bold</b>", "Bold"},
      {"", ""},
  };
  for (const ConversionCase& c : cases) EXPECT_EQ(HtmlToPlainOf(c.input), c.output) << c.input;
}

TEST(HtmlToPlainTest, PlainTextRoundTrip) {
  // How a pane without the browser shows a plain text: empty lines become single line
  // breaks, single line breaks join lines, blank runs shrink to one blank.
  const ConversionCase cases[] = {
      {"Hello\r\n\r\nWorld", "Hello\r\nWorld"},
      {"a  b", "a b"},
      {"line one\r\nline two", "line one line two"},
      {"a\r\n\r\n\r\nb", "a\r\n\r\nb"},
  };
  for (const ConversionCase& c : cases)
    EXPECT_EQ(HtmlToPlainOf(PlainToHtmlOf(c.input)), c.output) << c.input;
}

}  // namespace
