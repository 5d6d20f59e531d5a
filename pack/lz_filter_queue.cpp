// Filter records held back until the parse reaches their block.
#include "pack/lz_filter_queue.h"

void LzFilterQueue::Add(int64_t at, const FilterRecord& record) {
  queued_.push_back(QueuedFilter{at, record});
}

bool LzFilterQueue::PopDue(int64_t from, uint32_t length, std::vector<uint8_t>* bytes) {
  // Never more than a match's length: records are sent at the latest with the symbol that
  // reaches their block.
  if (queued_.empty() || queued_.front().at >= from + length) return false;
  FilterRecord& r = queued_.front().record;
  r.blockOffset = static_cast<uint32_t>(queued_.front().at - from);
  uint8_t first;
  *bytes = FilterRecordBytes(r, &first);
  bytes->insert(bytes->begin(), first);
  queued_.erase(queued_.begin());
  return true;
}
