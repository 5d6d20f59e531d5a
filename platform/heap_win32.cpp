// Windows heap: every block lives on the process heap.
#include <windows.h>

#include "platform/heap.h"

void* HeapTryAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }

void* HeapTryReallocate(void* block, size_t size) {
  return HeapReAlloc(GetProcessHeap(), 0, block, size ? size : 1);
}

void HeapRelease(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// Committed pages read as zeros and are only backed once touched.
void* PageBlockTryAllocate(size_t size) {
  return VirtualAlloc(nullptr, size ? size : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void PageBlockRelease(void* block, size_t size) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}
