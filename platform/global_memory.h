// Blocks of global memory: what the system's stream objects take over and free (GlobalAlloc on
// Windows, a sized heap block on POSIX). A block is known by its handle and reached by locking.
#pragma once
#include <cstddef>

// A zero-filled block of size bytes, or null when memory is short.
void* GlobalMemoryAllocate(size_t size);
char* GlobalMemoryLock(void* block);  // null on failure
void GlobalMemoryUnlock(void* block);
size_t GlobalMemorySize(void* block);
void GlobalMemoryRelease(void* block);  // null is ignored
