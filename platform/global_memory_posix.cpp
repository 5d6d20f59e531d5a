// Global memory on POSIX: a zeroed heap block with its size in front of the bytes.
#include <cstdint>
#include <cstdlib>

#include "platform/global_memory.h"

namespace {
struct BlockHead {
  size_t size;
  alignas(std::max_align_t) char bytes[1];
};
}  // namespace

void* GlobalMemoryAllocate(size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHead)) return nullptr;
  BlockHead* head = static_cast<BlockHead*>(std::calloc(1, sizeof(BlockHead) + size));
  if (head != nullptr) head->size = size;
  return head;
}

char* GlobalMemoryLock(void* block) { return static_cast<BlockHead*>(block)->bytes; }
void GlobalMemoryUnlock(void*) {}
size_t GlobalMemorySize(void* block) { return static_cast<BlockHead*>(block)->size; }
void GlobalMemoryRelease(void* block) { std::free(block); }
