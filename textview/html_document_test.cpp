// The document bytes handed to the browser control.
#include "textview/html_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/global_memory.h"
#include "textview/text_conversion.h"

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::string kHead =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
const std::string kSpoiledHead =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=_tf-8\"></head>";
const std::string kBom = "\xEF\xBB\xBF";

bool CopyConverter(const char* source, char* dest, size_t destSize) {
  size_t n = std::strlen(source) + 1;
  if (n > destSize) return false;
  std::memmove(dest, source, n);
  return true;
}

bool FailingConverter(const char*, char*, size_t) { return false; }

std::string Assemble(const std::string& text, bool utf8, Utf8Converter convert) {
  std::vector<char> block(DocumentBlockSize(text.size()), 0);
  AssembleDocument(text.c_str(), block.data(), block.size(), utf8, convert);
  EXPECT_EQ(block.back(), 0);
  return std::string(block.data());
}

struct DocumentCase {
  const char* text;
  bool utf8;
  Utf8Converter convert;
  std::string document;
};

TEST(AssembleDocumentTest, WrappingDeclarationAndConversion) {
  const DocumentCase cases[] = {
      // Plain text becomes HTML, the style element ahead of everything.
      {"Hello\r\n\r\nWorld", false, CopyConverter, kStyle + "<html>Hello<br>World</html>"},
      // HTML reaches the browser without the style element and without "<br>" conversion.
      {"<b>Bold</b>\r\n\r\nx", false, CopyConverter, "<html><b>Bold</b>\r\n\r\nx</html>"},
      // Its own <html> element, after blanks and in capitals, is not wrapped again.
      {"  <HTML><body>x</body></HTML>", false, CopyConverter, "<html><body>x</body></HTML>"},
      {"<htmlx>a</b>", false, CopyConverter, "<html><htmlx>a</b></html>"},
      // UTF-8: the declaration and a byte order mark.
      {"<b>B</b>", true, CopyConverter, kBom + "<html>" + kHead + "<b>B</b></html>"},
      {"a  b", true, CopyConverter, kBom + kStyle + "<html>" + kHead + "a &nbsp;b</html>"},
      // A failed conversion spoils the declaration, in HTML and in converted plain text alike.
      {"<b>B</b>", true, FailingConverter, "<html>" + kSpoiledHead + "<b>B</b></html>"},
      {"a  b", true, FailingConverter, kStyle + "<html>" + kSpoiledHead + "a &nbsp;b</html>"},
      {"", false, CopyConverter, kStyle + "<html></html>"},
  };
  for (const DocumentCase& c : cases)
    EXPECT_EQ(Assemble(c.text, c.utf8, c.convert), c.document) << c.text;
}

TEST(AssembleDocumentTest, LargestPlainTextFitsItsBlock) {
  // Blanks grow most (six bytes each) and the UTF-8 header is the longest.
  std::string blanks(300, ' ');
  std::string document = Assemble(blanks, true, CopyConverter);
  EXPECT_EQ(document.size(), 3 + kStyle.size() + 6 + kHead.size() + 1 + 299 * 6 + 7);
  EXPECT_EQ(document.substr(document.size() - 7), "</html>");
}

TEST(BuildDocumentTest, BlockHoldsTheDocument) {
  void* block = BuildDocument("<p>Caf\xE9</p>");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalMemorySize(block), DocumentBlockSize(std::strlen("<p>Caf\xE9</p>")));
  const char* bytes = GlobalMemoryLock(block);
  ASSERT_NE(bytes, nullptr);
  std::string document(bytes);
#ifdef _WIN32
  // The ANSI code page of the test systems is 1252: e9 is U+00E9.
  EXPECT_EQ(document, kBom + "<html>" + kHead + "<p>Caf\xC3\xA9</p></html>");
#else
  // The narrow encoding is UTF-8 already; this byte is not valid UTF-8 but is passed on.
  EXPECT_EQ(document, kBom + "<html>" + kHead + "<p>Caf\xE9</p></html>");
#endif
  GlobalMemoryUnlock(block);
  GlobalMemoryRelease(block);
}

}  // namespace
