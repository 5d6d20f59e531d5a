// The self-extractor's command line: the tail handed on to started programs and the silent
// switch ("-s" at the start of the tail or after a blank, "/s" anywhere, either case, followed
// by a blank or the end, outside double quotes).
#pragma once
#include <cstddef>

// Copies the tail of commandLine into tail (cut to tailSize - 1 bytes; "" when there is none or
// it holds only blanks) and returns whether the silent switch is in it.
bool ParseCommandLine(const char* commandLine, char* tail, size_t tailSize);

// Parses into the run record and the settings (silentMode 1 for the switch).
void ApplyCommandLine(const char* commandLine);
