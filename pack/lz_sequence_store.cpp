// The current block's symbols and the decoder's match state they were chosen for.
#include "pack/lz_sequence_store.h"

#include <cstring>

#include "unpack/lz_tables.h"

using namespace lz;

LzSequenceStore::LzSequenceStore(const LzWindow& window, LzBlockWriter& writer)
    : window_(window), writer_(writer) {}

// Clears the current block without writing it and zeroes the four recent distances and the last
// length, the match state a decoder starts a stream with.
void LzSequenceStore::Reset() {
  items_.clear();
  records_.clear();
  filters_.Clear();
  std::memset(recent_, 0, sizeof(recent_));
  lastLength_ = 0;
  matchBytes_ = 0;
  lastBlock_ = BlockShape();
}

void LzSequenceStore::AddFilter(const FilterRecord& record) {
  // Keys the record to the stream position of the window's end, so it covers only bytes appended
  // after this call.
  filters_.Add(window_.streamBase + window_.end, record);
}

void LzSequenceStore::SendQueuedFilters(uint32_t pos) {
  if (!filters_.Empty()) SendFilters(pos, 1);
}

void LzSequenceStore::SendFilters(uint32_t pos, uint32_t length) {
  std::vector<uint8_t> bytes;
  // Pops each record due within the length bytes starting at pos and puts it before that symbol;
  // the item's distance field is the record's index in records_.
  while (filters_.PopDue(window_.streamBase + pos, length, &bytes)) {
    records_.push_back(std::move(bytes));
    items_.emplace_back(static_cast<uint32_t>(records_.size() - 1), 0, kFilterRecord);
    counts_.filterRecords++;
  }
}

void LzSequenceStore::AddLiteral(uint32_t pos) {
  if (!filters_.Empty()) SendFilters(pos, 1);
  items_.emplace_back(0, 0, window_.buf[pos]);
  if (items_.size() >= blockSymbols_) Flush();
}

void LzSequenceStore::AddMatch(uint32_t pos, const LzMatch& m) {
  if (!filters_.Empty()) SendFilters(pos, m.length);
  uint16_t symbol;
  matchBytes_ += m.length;
  // New distances push onto the recent list, dropping the oldest. A recent index rotates its entry
  // to the front, e.g. index 2 on {a,b,c,d} gives {c,a,b,d}. Repeating the last match leaves the
  // state unchanged.
  if (m.kind == LzMatchKind::kLong || m.kind == LzMatchKind::kShort) {
    symbol = static_cast<uint16_t>(m.kind == LzMatchKind::kLong ? kLongMatch : kShortMatch);
    recent_[3] = recent_[2];
    recent_[2] = recent_[1];
    recent_[1] = recent_[0];
    recent_[0] = m.distance;
    lastLength_ = m.length;
  } else if (m.repIndex < 0) {
    symbol = kRepeatLastMatch;
  } else {
    symbol = static_cast<uint16_t>(kRecentDistance + m.repIndex);
    for (int i = m.repIndex; i > 0; i--) recent_[i] = recent_[i - 1];
    recent_[0] = m.distance;
    lastLength_ = m.length;
  }
  items_.emplace_back(m.distance, static_cast<uint16_t>(m.length), symbol);
  if (items_.size() >= blockSymbols_) Flush();
}

void LzSequenceStore::Flush() {
  lastBlock_.literals = writer_.WriteBlock(items_, records_, counts_);
  lastBlock_.matchBytes = matchBytes_;
  matchBytes_ = 0;
  items_.clear();
  records_.clear();
  // BlockSerial rises by one for each block written.
  blockSerial_++;
}
