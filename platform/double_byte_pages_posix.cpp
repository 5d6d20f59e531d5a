// Double-byte code pages through the C library's iconv (glibc carries all four).
#include "platform/double_byte_pages.h"

#include <iconv.h>

#include <cerrno>

namespace {
// The names the C library may know each page by; the first one it opens is taken.
iconv_t OpenConverter(int codePage, bool toPage) {
  const char* names[2] = {nullptr, nullptr};
  switch (codePage) {
    case 932: names[0] = "CP932", names[1] = "WINDOWS-31J"; break;
    case 936: names[0] = "CP936", names[1] = "GBK"; break;
    case 949: names[0] = "CP949", names[1] = "UHC"; break;
    case 950: names[0] = "CP950", names[1] = "BIG5"; break;
    default: break;
  }
  for (const char* name : names) {
    if (name == nullptr) continue;
    iconv_t cd = toPage ? iconv_open(name, "UTF-8") : iconv_open("UTF-8", name);
    if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
  }
  return reinterpret_cast<iconv_t>(-1);
}

// Converts all of text; on a sequence the converter refuses, asks skip whether to go on (after
// it has put a replacement into out and advanced the input) or to fail.
template <typename Skip>
bool Convert(iconv_t cd, const char* text, size_t length, std::string& out, Skip skip) {
  out.clear();
  char* in = const_cast<char*>(text);
  size_t left = length;
  char buffer[256];
  while (left > 0) {
    char* put = buffer;
    size_t room = sizeof buffer;
    size_t done = iconv(cd, &in, &left, &put, &room);
    out.append(buffer, static_cast<size_t>(put - buffer));
    if (done != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (!skip(in, left)) return false;
  }
  char* put = buffer;
  size_t room = sizeof buffer;
  iconv(cd, nullptr, nullptr, &put, &room);  // any shift state back to the initial one
  out.append(buffer, static_cast<size_t>(put - buffer));
  return true;
}
}  // namespace

bool Utf8ToDoubleBytePage(const std::string& text, int codePage, std::string& out) {
  iconv_t cd = OpenConverter(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool done = Convert(cd, text.data(), text.size(), out, [](char*&, size_t&) { return false; });
  iconv_close(cd);
  return done;
}

bool DoubleBytePageToUtf8(const char* text, size_t length, int codePage, std::string& out) {
  iconv_t cd = OpenConverter(codePage, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool done = Convert(cd, text, length, out, [&out](char*& in, size_t& left) {
    out += '?';  // a byte without a character, or a lead byte at the end
    ++in;
    --left;
    return true;
  });
  iconv_close(cd);
  return done;
}
