// Process heap helpers. Every allocation of the program goes through these; a failed
// allocation is fatal (the error reporter's out-of-memory path), so callers never see null.
#pragma once
#include <cstddef>

void* HeapAllocate(size_t size);               // not zeroed
void* HeapReallocate(void* block, size_t size); // null block: a fresh allocation
void HeapRelease(void* block);                  // null is ignored

// The raw operations without the fatal path (null on failure), for callers with a fallback.
void* HeapTryAllocate(size_t size);
void* HeapTryReallocate(void* block, size_t size);  // block must not be null
