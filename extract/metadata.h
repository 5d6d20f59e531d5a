// Restoring what the archive recorded besides a file's data: security descriptors ("ACL"
// sub-blocks) and alternate data streams ("STM" sub-blocks), applied to the file extracted just
// before them. Times and attributes are applied by the extraction loop itself.
#pragma once
#include <cstddef>

#include "platform/wide_char.h"

class Archive;
struct ExtractOptions;

void ProcessSubBlock(const ExtractOptions& options, Archive& arc, const char* name,
                     const WChar* wideName);
void RestoreSecurity(Archive& arc, const char* name, const WChar* wideName);
void RestoreStream(Archive& arc, const char* name, const WChar* wideName);
void EnablePrivileges();

// Whether the stream name of an "STM" sub-block (units UTF-16 units) is ':' and a plain name,
// optionally followed by a type such as ":$DATA": no path separators, no "." or "..", no
// further colon, no characters file names may not hold. Anything else could name another file.
bool IsPlainStreamName(const WChar* name, size_t units);
