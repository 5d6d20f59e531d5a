// POSIX has neither Windows security descriptors nor alternate data streams: the sub-blocks
// that carry them are skipped.
#include "platform/security.h"

bool HasSecurityAndStreams() { return false; }
bool EnableSecurityPrivileges() { return false; }
bool SetSecurityByName(const char*, const WChar*, uint32_t, const void*) { return false; }
