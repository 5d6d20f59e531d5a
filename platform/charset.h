// Character conversions between the three text forms the program handles: narrow strings in the
// ANSI code page (what the narrow system calls take), narrow strings in the OEM code page (how
// archives store narrow names) and UTF-16 strings; the lead-byte table that lets narrow-string
// code step over double-byte characters; and the small set of UTF-16 string routines.
//
// On POSIX the "ANSI" encoding is UTF-8 and the OEM code page is CP437 (see charset_posix.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wide_char.h"

// <windows.h> maps these old names to OemToCharA / CharToOemA; ours are different functions.
// (Include <windows.h> before this header.)
#undef OemToAnsi
#undef AnsiToOem

// Lead-byte flags of the ANSI code page. Filled once by BuildDbcsTable at start-up; the zeroed
// default is a single-byte code page.
struct DbcsInfo {
  uint8_t lead[256];  // lead[c]: byte c starts a double-byte character
  uint8_t multiByte;  // the code page has characters of more than one byte
  uint8_t utf8;       // the narrow encoding is UTF-8 (POSIX): NextChar steps whole sequences
};
extern DbcsInfo DbcsTable;

void BuildDbcsTable();

// The next character after p: p + 2 on a lead byte, p + 1 otherwise (a whole UTF-8 sequence when
// the narrow encoding is UTF-8). A lead byte never takes the terminator as its trail byte.
const char* NextChar(const char* p);
inline char* NextChar(char* p) { return const_cast<char*>(NextChar(static_cast<const char*>(p))); }

// First / last occurrence of c that is not the trail byte of a double-byte character, or null.
const char* FindChar(const char* s, char c);
const char* FindLastChar(const char* s, char c);
inline char* FindChar(char* s, char c) {
  return const_cast<char*>(FindChar(static_cast<const char*>(s), c));
}
inline char* FindLastChar(char* s, char c) {
  return const_cast<char*>(FindLastChar(static_cast<const char*>(s), c));
}

// UTF-16 <-> ANSI code page. False when the conversion failed (for example the buffer was too
// small); the buffer is then not necessarily terminated.
bool WideToAnsi(const WChar* source, char* buffer, size_t size);
bool AnsiToWide(const char* source, WChar* buffer, size_t size);

// The ANSI string source as UTF-8 in dest (at most destSize bytes with the terminator). dest may
// overlap source. False, with dest untouched, when a conversion failed or the result does not fit.
bool AnsiToUtf8(const char* source, char* dest, size_t destSize);

// A translated text in codePage (the one its message block names; 0 when it names none) made a
// narrow string of this system, in place (size bytes with the terminator): unchanged on Windows,
// where the block is in the ANSI code page; UTF-8 on POSIX.
void TranslatedTextToNarrow(char* text, size_t size, int codePage);
// The most bytes one byte of a translated text becomes as a narrow string: on POSIX a byte of a
// single-byte page can take three bytes of UTF-8 (Thai), a double-byte character three for two.
#ifdef _WIN32
constexpr size_t kTranslatedTextGrowth = 1;
#else
constexpr size_t kTranslatedTextGrowth = 3;
#endif

// OEM <-> ANSI code page. dest may be source. destSize bounds the result including its
// terminator (an OEM name can grow when the ANSI encoding is UTF-8).
void OemToAnsi(const char* source, char* dest, size_t destSize = kNameUnits);
void AnsiToOem(const char* source, char* dest, size_t destSize = kNameUnits);
// The ANSI form of an OEM string in a shared 1024-byte buffer that the next call overwrites.
const char* OemToAnsiStatic(const char* source);
// c upper-cased as an OEM character.
uint8_t OemUpper(uint8_t c);

// UTF-16 units <-> little-endian byte pairs. Both stop after the terminator or after count units.
void WideToRaw(const WChar* source, uint8_t* dest, size_t count);
void RawToWide(const uint8_t* source, WChar* dest, size_t count);

// Decodes UTF-8 into at most size - 1 units and a terminator; malformed input ends the result.
void Utf8ToWide(const char* source, WChar* dest, size_t size);

bool IsPrintableAscii(const char* s);  // every byte in 0x20..0x7F
bool IsPrintableAsciiW(const WChar* s);
const WChar* EmptyIfNull(const WChar* s);

// UTF-16 string routines.
size_t WideLength(const WChar* s);
WChar* WideCopy(WChar* dest, const WChar* source);
// Copies at most n units, stopping after the terminator; no padding, and no terminator is added
// when n units were copied without meeting one.
WChar* WideCopyN(WChar* dest, const WChar* source, size_t n);
WChar* WideAppend(WChar* dest, const WChar* source);
const WChar* WideFindChar(const WChar* s, WChar c);
const WChar* WideFindLastChar(const WChar* s, WChar c);
const WChar* WideFindAny(const WChar* s, const WChar* set);
inline WChar* WideFindChar(WChar* s, WChar c) {
  return const_cast<WChar*>(WideFindChar(static_cast<const WChar*>(s), c));
}
inline WChar* WideFindLastChar(WChar* s, WChar c) {
  return const_cast<WChar*>(WideFindLastChar(static_cast<const WChar*>(s), c));
}
int WideCompare(const WChar* a, const WChar* b);  // 0 when equal, -1 for any difference
// The decimal number at the start of s (digits '0'..'9', stopping at the first other unit).
uint32_t WideToNumber(const WChar* s);

// Case-insensitive ordering: < 0, 0 or > 0. On Windows CompareStringA with the user's locale;
// on POSIX over UTF-8 with ASCII and Latin-1 letters folded.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t count);
