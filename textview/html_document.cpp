// Document assembly for the browser control. Windows 95's browser cannot read UTF-8, so there
// the document stays in the ANSI code page without a character-set declaration.
#include "textview/html_document.h"

#include <cstdint>
#include <cstring>

#include "platform/charset.h"
#include "platform/global_memory.h"
#include "platform/system.h"
#include "textview/text_conversion.h"

namespace {

const char kMetaStart[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char kMetaEnd[] = "utf-8\"></head>";
const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

bool StartsWithHtmlTag(const char* text) {
  static const char kTag[] = "<html>";
  for (int i = 0; kTag[i] != 0; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTag[i]) return false;
  }
  return true;
}

}  // namespace

size_t DocumentBlockSize(size_t length) { return PlainToHtmlBufferSize(length); }

void AssembleDocument(const char* text, char* block, size_t size, bool utf8,
                      Utf8Converter convert) {
  size_t used = 0;
  // The pieces are bounded by the block size; a block of DocumentBlockSize always has room.
  auto append = [&](const char* piece) {
    size_t n = std::strlen(piece);
    if (n >= size - used) n = size - used - 1;
    std::memcpy(block + used, piece, n);
    used += n;
    block[used] = 0;
  };
  append("<html>");
  size_t charsetAt = 0;
  if (utf8) {
    append(kMetaStart);
    charsetAt = used;
    append(kMetaEnd);
  }
  const char* start = text;
  while (*start == ' ') ++start;
  if (StartsWithHtmlTag(start)) {
    append(start + 6);
  } else {
    append(text);
    append("</html>");
  }
  // The header has neither blank runs nor empty lines, so the conversion only puts the style
  // element in front of it.
  if (!LooksLikeHtml(text) && PlainToHtmlIn(block, size))
    charsetAt += std::strlen(kPlainStyleElement);
  if (!utf8) return;
  if (convert(block, block + 3, size - 3))
    std::memcpy(block, kUtf8ByteOrderMark, 3);
  else
    block[charsetAt] = '_';
}

void* BuildDocument(const char* text) {
  size_t length = std::strlen(text);
  if (length > (SIZE_MAX - 256) / 6) return nullptr;
  size_t size = DocumentBlockSize(length);
  void* block = GlobalMemoryAllocate(size);
  if (block == nullptr) return nullptr;
  char* bytes = GlobalMemoryLock(block);
  if (bytes == nullptr) {
    GlobalMemoryRelease(block);
    return nullptr;
  }
  AssembleDocument(text, bytes, size, !IsWindows95(), AnsiToUtf8);
  GlobalMemoryUnlock(block);
  return block;
}
