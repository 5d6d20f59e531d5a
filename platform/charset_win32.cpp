// Character conversions for Windows: the installation's ANSI and OEM code pages through the
// system's conversion calls.
#include <windows.h>

#include <cstring>

#include "platform/charset.h"
#include "platform/heap.h"
#include "platform/paths.h"

void BuildDbcsTable() {
  std::memset(&DbcsTable, 0, sizeof DbcsTable);
  CPINFO info;
  if (GetCPInfo(CP_ACP, &info)) DbcsTable.multiByte = info.MaxCharSize > 1;
  for (int c = 0; c < 256; ++c) DbcsTable.lead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) ? 1 : 0;
}

bool WideToAnsi(const WChar* source, char* buffer, size_t size) {
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(source), -1, buffer,
                             static_cast<int>(size), nullptr, nullptr) != 0;
}

bool AnsiToWide(const char* source, WChar* buffer, size_t size) {
  return MultiByteToWideChar(CP_ACP, 0, source, -1, reinterpret_cast<wchar_t*>(buffer),
                             static_cast<int>(size)) != 0;
}

// Through UTF-16 in a heap buffer, so dest may overlap source; the UTF-8 length is measured
// before anything is written.
void TranslatedTextToNarrow(char*, size_t, int) {}

bool AnsiToUtf8(const char* source, char* dest, size_t destSize) {
  int units = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
  if (units <= 0) return false;
  wchar_t* wide = static_cast<wchar_t*>(HeapTryAllocate(sizeof(wchar_t) * units));
  if (wide == nullptr) return false;
  bool done = false;
  if (MultiByteToWideChar(CP_ACP, 0, source, -1, wide, units) == units) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
    done = bytes > 0 && static_cast<size_t>(bytes) <= destSize &&
           WideCharToMultiByte(CP_UTF8, 0, wide, units, dest, bytes, nullptr, nullptr) == bytes;
  }
  HeapRelease(wide);
  return done;
}

// The OEM and ANSI forms of a name have the same length in bytes on Windows; the copy through
// a temporary buffer allows dest == source and bounds the result by destSize.
void OemToAnsi(const char* source, char* dest, size_t destSize) {
  if (destSize == 0) return;
  char temp[kNameUnits];
  size_t limit = destSize < sizeof temp ? destSize : sizeof temp;
  size_t length = strnlen(source, limit - 1);
  std::memcpy(temp, source, length);
  if (length > 0) OemToCharBuffA(temp, dest, static_cast<DWORD>(length));
  dest[length] = 0;
}

void AnsiToOem(const char* source, char* dest, size_t destSize) {
  if (destSize == 0) return;
  char temp[kNameUnits];
  size_t limit = destSize < sizeof temp ? destSize : sizeof temp;
  size_t length = strnlen(source, limit - 1);
  std::memcpy(temp, source, length);
  if (length > 0) CharToOemBuffA(temp, dest, static_cast<DWORD>(length));
  dest[length] = 0;
}

uint8_t OemUpper(uint8_t c) {
  char oem[2] = {static_cast<char>(c), 0};
  char ansi[2] = {0, 0};
  OemToCharBuffA(oem, ansi, 1);
  // CharUpperA takes a single character in the low word of its argument.
  LPSTR upper = CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(
      static_cast<unsigned char>(ansi[0]))));
  ansi[0] = static_cast<char>(reinterpret_cast<uintptr_t>(upper) & 0xFF);
  CharToOemBuffA(ansi, oem, 1);
  return static_cast<uint8_t>(oem[0]);
}

// Case-insensitive string ordering with the user's locale; CSTR_EQUAL (2) becomes 0.
int CompareNoCase(const char* a, const char* b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

// Over the first count characters of both; a shorter string ends at its terminator.
int CompareNoCaseN(const char* a, const char* b, size_t count) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a,
                        static_cast<int>(strnlen(a, count)), b,
                        static_cast<int>(strnlen(b, count))) -
         2;
}
