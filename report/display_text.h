// Text made safe to show: names from an archive may carry control characters, and on a
// terminal an escape sequence in a name would be obeyed rather than shown. Names are kept with
// '\\' between folders inside the program and the archive; people of a POSIX system read and
// type '/', so a name gets the system's separator where it is put into a line to show, and
// only there: the texts around it (messages, script texts, a licence) are shown as written.
#pragma once
#include <cstdarg>
#include <cstddef>

// Copies text into out (size bytes, always terminated), writing each control character
// (0x00-0x1F, 0x7F, and the UTF-8 forms of U+0080-U+009F) as \xNN.
void EscapeControlCharacters(const char* text, char* out, size_t size);

// Turns every '\\' of a name into the separator of the system (nothing changes on Windows).
void UseShownSeparators(char* text);
// The same into a copy: out (size bytes, always terminated, cut to fit).
void ShownPath(const char* name, char* out, size_t size);

// FormatMessageText for a message whose %s arguments are names: each is shown with the
// system's separator (exactly FormatMessageText on Windows).
int FormatNamesMessage(char* out, size_t size, const char* format, ...);
int FormatNamesMessageV(char* out, size_t size, const char* format, va_list args);
