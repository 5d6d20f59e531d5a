// Plain text and HTML conversions. Both directions work in one pass over the text; PlainToHtml
// grows the text in its own buffer, so it moves the text to the buffer's end first and writes
// the result from the start (see PlainToHtmlIn for why the two never meet).
#include "textview/text_conversion.h"

#include <cstring>

#include "platform/heap.h"

const char kPlainStyleElement[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

namespace {

constexpr size_t kStyleLength = sizeof kPlainStyleElement - 1;
constexpr int kTagEndReach = 19;     // how far after "</" a '>' still closes a tag
constexpr int kEntityEndReach = 19;  // how far after '&' a ';' still ends an entity

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text starts with word (lower case), ignoring ASCII case.
bool StartsNoCase(const char* text, const char* word) {
  for (; *word != 0; ++text, ++word)
    if (LowerAscii(*text) != *word) return false;
  return true;
}

const char* FindNoCase(const char* text, const char* word) {
  for (; *text != 0; ++text)
    if (StartsNoCase(text, word)) return text;
  return nullptr;
}

bool IsLineBreakAt(const char* text, size_t at, size_t length) {
  return at + 1 < length && text[at] == '\r' && text[at + 1] == '\n';
}

// Writes the HTML form of in[0..length) to out (when out is not null) and returns its length.
// out may lie before in within one buffer as long as the output never overtakes the input:
// every piece of input gives at least as many bytes of output, and each piece is read before
// its output is written (the previous character is kept, not read back).
size_t ConvertPlain(const char* in, size_t length, char* out) {
  size_t written = 0;
  auto put = [&](const char* piece, size_t n) {
    if (out != nullptr) std::memmove(out + written, piece, n);
    written += n;
  };
  put(kPlainStyleElement, kStyleLength);
  char previous = 0;
  size_t i = 0;
  while (i < length) {
    if (IsLineBreakAt(in, i, length) && IsLineBreakAt(in, i + 2, length)) {
      // An empty line: k breaks in a row give k - 1 "<br>" and no line break.
      i += 2;
      while (IsLineBreakAt(in, i, length)) {
        put("<br>", 4);
        i += 2;
      }
      previous = '\n';
      continue;
    }
    char c = in[i++];
    if (c == ' ' && previous == ' ')
      put("&nbsp;", 6);
    else
      put(&c, 1);
    previous = c;
  }
  return written;
}

}  // namespace

bool LooksLikeHtml(const char* text) {
  for (const char* p = text; *p != 0; ++p) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (int i = 2; i <= kTagEndReach && p[i] != 0; ++i)
      if (p[i] == '>') return true;
  }
  return false;
}

size_t PlainToHtmlBufferSize(size_t length) { return 6 * length + 256; }

void PlainToHtml(char* buffer) {
  PlainToHtmlIn(buffer, PlainToHtmlBufferSize(std::strlen(buffer)));
}

// The text moves to the end of the buffer (start S = capacity - 1 - length). Since every piece
// of input gives at least as much output, after i input bytes the output ends at most at
// total - (length - i) <= S + i: it never reaches input not yet read.
bool PlainToHtmlIn(char* buffer, size_t capacity) {
  size_t length = std::strlen(buffer);
  size_t total = ConvertPlain(buffer, length, nullptr);
  if (total >= capacity) return false;
  char* moved = buffer + (capacity - 1 - length);
  std::memmove(moved, buffer, length);
  ConvertPlain(moved, length, buffer);
  buffer[total] = 0;
  return true;
}

char* HtmlToPlain(const char* text) {
  size_t length = std::strlen(text);
  // Every rule gives at most as many bytes as it consumes.
  char* out = static_cast<char*>(HeapTryAllocate(length + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  auto endsWithBlank = [&] { return n > 0 && out[n - 1] == ' '; };
  const char* p = text;
  while (*p != 0) {
    if (*p != '<') {
      char c = *p++;
      if (c == '\r' || c == '\n') {
        if (n > 0 && !endsWithBlank()) out[n++] = ' ';
      } else if (c == '&') {
        const char* semicolon = nullptr;
        for (int i = 0; i < kEntityEndReach && p[i] != 0; ++i) {
          if (p[i] == ';') {
            semicolon = p + i;
            break;
          }
        }
        if (semicolon != nullptr)
          p = semicolon + 1;
        else
          out[n++] = c;
      } else if (c == ' ') {
        if (!endsWithBlank()) out[n++] = ' ';
      } else {
        out[n++] = c;
      }
      continue;
    }
    if (StartsNoCase(p, "</p>")) {
      std::memcpy(out + n, "\r\n\r\n", 4);
      n += 4;
    } else if (StartsNoCase(p, "<br>")) {
      std::memcpy(out + n, "\r\n", 2);
      n += 2;
    }
    const char* end;
    if (StartsNoCase(p, "<style>")) {
      end = FindNoCase(p + 7, "</style>");
      p = end != nullptr ? end + 8 : p + std::strlen(p);
    } else {
      end = std::strchr(p, '>');
      p = end != nullptr ? end + 1 : p + std::strlen(p);
    }
  }
  out[n] = 0;
  return out;
}
