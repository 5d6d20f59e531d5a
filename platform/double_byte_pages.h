// Conversions between UTF-8 and the double-byte ANSI code pages of East Asian languages (932
// Japanese, 936 Simplified Chinese, 949 Korean, 950 Traditional Chinese). Their tables are large
// and the system has them: Windows converts with its own code pages, POSIX with the C library's
// iconv. code_pages.cpp calls these for those four pages only.
#pragma once
#include <cstddef>
#include <string>

// UTF-8 text in a double-byte code page. False when the system cannot convert to that page or
// the text holds a character the page lacks (no best-fit or default character is taken).
bool Utf8ToDoubleBytePage(const std::string& text, int codePage, std::string& out);

// length bytes of text in a double-byte code page as UTF-8. A byte sequence without a character
// becomes a stand-in ('?' here, the page's default character on Windows). False only when the
// system has no conversion for the page.
bool DoubleBytePageToUtf8(const char* text, size_t length, int codePage, std::string& out);
