// LzFilterQueue: filter records waiting for the first symbol that reaches their block. A record
// is queued at the stream position of its block's first byte; it goes out before the first
// symbol that covers that byte, with the block's offset from that symbol.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/filter_record.h"

class LzFilterQueue {
 public:
  void Clear() { queued_.clear(); }
  bool Empty() const { return queued_.empty(); }
  // Queues record for the block that starts at stream position at.
  void Add(int64_t at, const FilterRecord& record);
  // The next record whose block starts before from + length, framed with its first byte in
  // front and its block offset counted from the symbol at from; false when none is due.
  bool PopDue(int64_t from, uint32_t length, std::vector<uint8_t>* bytes);

 private:
  struct QueuedFilter {
    int64_t at;
    FilterRecord record;
  };
  std::vector<QueuedFilter> queued_;
};
