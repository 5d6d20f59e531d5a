// Windows security descriptors and alternate data streams. Only the Windows NT family has
// them; the POSIX build reports that they are not available and the extraction skips the
// sub-blocks that carry them.
#pragma once
#include <cstdint>

#include "platform/wide_char.h"

// True where security descriptors and alternate streams can be restored.
bool HasSecurityAndStreams();

// Requests SeSecurityPrivilege and SeRestorePrivilege; returns whether the security privilege
// (needed for the SACL) is held afterwards.
bool EnableSecurityPrivileges();

// Applies a self-relative security descriptor to a file or folder. information is the set of
// parts to apply (owner, group, DACL, SACL bits). The wide name is used when not null.
bool SetSecurityByName(const char* name, const WChar* wideName, uint32_t information,
                       const void* descriptor);
