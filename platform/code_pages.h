// The Windows ANSI code pages an installer's texts can be written in, and conversions between
// them and UTF-8 (single-byte pages by our tables, the double-byte ones by the system). A translated installer carries its texts in the code page of its language:
// the Windows installer shows them as they are, the POSIX one turns them into UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode characters of the bytes 0x80 to 0xFF of a single-byte code page (874, 1250 to
// 1258), 0 for a byte without one; null for any other code page. Generated data.
const uint16_t* SingleByteCodePage(int codePage);

// The double-byte code pages of East Asian languages (932, 936, 949, 950).
bool IsDoubleByteCodePage(int codePage);

// Text in a single-byte or double-byte code page as UTF-8, at most size - 1 bytes and a
// terminator (never a character cut in two). A byte without a character becomes '?' (on
// Windows a double-byte page's default character). out may not be text.
void CodePageToUtf8(const char* text, int codePage, char* out, size_t size);

// UTF-8 text in a single-byte or double-byte code page. False when the text is not valid UTF-8
// or holds a character the code page lacks: *bad is then that character (0xFFFD for bad UTF-8).
bool Utf8ToCodePage(const std::string& text, int codePage, std::string& out, uint32_t* bad);
