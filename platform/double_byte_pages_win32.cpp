// Double-byte code pages through the system's own conversions, by way of UTF-16.
#include "platform/double_byte_pages.h"

#include <windows.h>

#include <vector>

namespace {
bool ToWide(UINT page, DWORD flags, const char* text, size_t length, std::vector<wchar_t>& wide) {
  wide.clear();
  if (length == 0) return true;
  int units = MultiByteToWideChar(page, flags, text, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return false;
  wide.resize(static_cast<size_t>(units));
  return MultiByteToWideChar(page, flags, text, static_cast<int>(length), wide.data(), units) ==
         units;
}

// With usedDefault null the call may not be asked about a default character (UTF-8 refuses it).
bool FromWide(UINT page, DWORD flags, const std::vector<wchar_t>& wide, std::string& out,
              BOOL* usedDefault) {
  out.clear();
  if (wide.empty()) return true;
  int units = static_cast<int>(wide.size());
  int bytes = WideCharToMultiByte(page, flags, wide.data(), units, nullptr, 0, nullptr, usedDefault);
  if (bytes <= 0) return false;
  out.resize(static_cast<size_t>(bytes));
  return WideCharToMultiByte(page, flags, wide.data(), units, &out[0], bytes, nullptr,
                             usedDefault) == bytes;
}
}  // namespace

bool Utf8ToDoubleBytePage(const std::string& text, int codePage, std::string& out) {
  std::vector<wchar_t> wide;
  BOOL usedDefault = FALSE;
  // No best fit: a character the page lacks must fail here, not turn into a look-alike.
  return ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), text.size(), wide) &&
         FromWide(static_cast<UINT>(codePage), WC_NO_BEST_FIT_CHARS, wide, out, &usedDefault) &&
         !usedDefault;
}

bool DoubleBytePageToUtf8(const char* text, size_t length, int codePage, std::string& out) {
  if (!IsValidCodePage(static_cast<UINT>(codePage))) return false;
  std::vector<wchar_t> wide;
  return ToWide(static_cast<UINT>(codePage), 0, text, length, wide) &&
         FromWide(CP_UTF8, 0, wide, out, nullptr);
}
