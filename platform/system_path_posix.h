// POSIX name mapping. The program works with Windows-style paths everywhere ('\\' between
// folders), so that path logic, ConvertPath and CreatePath behave identically on both
// platforms. The POSIX layer turns '\\' into '/' in every name it hands to the system, and '/'
// into '\\' in every name the system hands back (directory entries, the current folder).
#pragma once
#include <cstddef>

#include "platform/wide_char.h"

// The system form of a name pair: the wide name (as UTF-8) when IsNtPlatform() and it is
// non-empty, else the narrow name, with '\\' turned into '/'. False when it does not fit.
bool ToSystemPath(const char* name, const WChar* wideName, char* out, size_t size);

// Turns '/' into '\\' in place.
void FromSystemPath(char* name);
