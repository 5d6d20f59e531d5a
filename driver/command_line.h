// The self-extractor's command line: the tail handed on to started programs and the silent
// switch. A system that hands a program one command-line text (Windows) gets the tail as text
// and the switch is "-s" at the start of the tail or after a blank, "/s" anywhere, either case,
// followed by a blank or the end, outside double quotes. Where a program gets its arguments one
// by one (POSIX) the tail stays a list of arguments, and only an argument that is "-s" or "/s"
// as a whole is the switch: a path such as /home/me/s is not. In a text, "-y" or "/y", written
// as the silent switch is, answers the replace question with Yes to All; it stays in the tail
// too. (Where arguments come one by one, -y is one of the console installer's own options.)
#pragma once
#include <cstddef>

// Copies the tail of commandLine into tail (cut to tailSize - 1 bytes; "" when there is none or
// it holds only blanks) and returns whether the silent switch is in it.
bool ParseCommandLine(const char* commandLine, char* tail, size_t tailSize);
// Whether the tail holds the switch -letter or /letter by the rules of a command-line text.
bool HasSwitch(const char* tail, char letter);
// Whether one argument of a tail of separate arguments is the silent switch.
bool IsSilentArgument(const char* word);

// Parses into the run record and the settings (silentMode 1 for the switch).
void ApplyCommandLine(const char* commandLine);
// The same for a tail of count separate arguments (kept in the run record, not copied).
void ApplyArguments(const char* const* words, int count);
