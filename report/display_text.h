// Text made safe to show: names from an archive may carry control characters, and on a
// terminal an escape sequence in a name would be obeyed rather than shown.
#pragma once
#include <cstddef>

// Copies text into out (size bytes, always terminated), writing each control character
// (0x00-0x1F, 0x7F, and the UTF-8 forms of U+0080-U+009F) as \xNN.
void EscapeControlCharacters(const char* text, char* out, size_t size);
