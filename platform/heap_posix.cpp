// POSIX heap: the C library's allocator stands in for the process heap.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/heap.h"

void* HeapTryAllocate(size_t size) { return std::malloc(size ? size : 1); }
void* HeapTryReallocate(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void HeapRelease(void* block) { std::free(block); }

namespace {
// Large-page size of the common systems; blocks of at least this size are aligned to it so
// that the system can back them with large pages (far fewer page faults on first touch).
constexpr size_t kLargePage = size_t(2) << 20;
}  // namespace

void* PageBlockTryAllocate(size_t size) {
  if (size == 0) size = 1;
  size_t align = size >= kLargePage ? kLargePage : 0;
  if (size > SIZE_MAX - align) return nullptr;
  void* raw =
      mmap(nullptr, size + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  if (align == 0) return raw;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + align - 1) & ~uintptr_t(align - 1);
  // Hand the unused head and tail back.
  if (aligned > start) munmap(raw, aligned - start);
  if (start + align > aligned)
    munmap(reinterpret_cast<void*>(aligned + size), start + align - aligned);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);  // advice only: ignored where unsupported
#endif
  return block;
}

void PageBlockRelease(void* block, size_t size) {
  if (block != nullptr) munmap(block, size ? size : 1);
}
