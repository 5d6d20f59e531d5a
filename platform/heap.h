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

// Large zeroed blocks (the decoder's window, the encoder's history and match tables) straight
// from the system's page allocator: pages cost nothing until first touched, need no clearing
// pass, and may be backed by large pages.
void* PageBlockAllocate(size_t size);  // fatal on failure like HeapAllocate
void* PageBlockTryAllocate(size_t size);
void PageBlockRelease(void* block, size_t size);  // null is ignored
