// The overwrite policy: creating an entry's output file when something of that name may
// already exist, with the user's replace question deciding between replace, skip, rename and
// cancel.
#pragma once
#include <cstdint>

#include "platform/wide_char.h"

class File;

// Creates and opens file under name (a 1024-byte buffer that a rename rewrites) and wideName
// (a 1024-unit buffer or null; cleared by a rename). Without a file, clears the way instead:
// the existing file of that name is deleted. rejected is set when the user chose to skip.
bool CreateTarget(File* file, char* name, WChar* wideName, bool* rejected, int64_t size,
                  uint32_t dosTime);

// When name is only the 8.3 alias of an existing file with another long name, gives that file
// a new alias so that name becomes free. True when it did.
bool FreeShortNameAlias(const char* name, const WChar* wideName);
