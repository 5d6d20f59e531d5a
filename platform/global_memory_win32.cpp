// Global memory on Windows: movable, so that a stream made on it may also grow it.
#include <windows.h>

#include "platform/global_memory.h"

void* GlobalMemoryAllocate(size_t size) { return GlobalAlloc(GHND, size); }
char* GlobalMemoryLock(void* block) { return static_cast<char*>(GlobalLock(block)); }
void GlobalMemoryUnlock(void* block) { GlobalUnlock(block); }
size_t GlobalMemorySize(void* block) { return GlobalSize(block); }

void GlobalMemoryRelease(void* block) {
  if (block != nullptr) GlobalFree(block);
}
