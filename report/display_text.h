// Text made safe to show: names from an archive may carry control characters, and on a
// terminal an escape sequence in a name would be obeyed rather than shown.
#pragma once
#include <cstddef>

// Copies text into out (size bytes, always terminated), writing each control character
// (0x00-0x1F, 0x7F, and the UTF-8 forms of U+0080-U+009F) as \xNN.
void EscapeControlCharacters(const char* text, char* out, size_t size);

// Names are kept with '\\' between folders inside the program and the archive; people of a
// POSIX system read and type '/'. Turns every '\\' of a line to show into the separator of the
// system (nothing changes on Windows).
void UseShownSeparators(char* text);
