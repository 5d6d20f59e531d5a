/*
 * Reads small sources ahead of the writer's position and hands their bytes to PackAhead's workers,
 * so packing overlaps with writing. Fill moves next_ forward and records in reads_ what became of
 * each source; the writer checks State(index) and calls Take only for a source marked taken. Two
 * limits bound the work ahead: window_ pending entries and kBytesAhead bytes, which Take gives
 * back.
 */
#include "tools/add_ahead.h"

#include <utility>

#include "platform/file.h"

// window_ allows four pending entries per thread, for example 32 with 8 threads.
AddAhead::AddAhead(const std::vector<Source>& sources, int threads,
                   PackAhead::PackerFactory factory)
    : sources_(sources),
      reads_(sources.size()),
      window_(static_cast<size_t>(threads) * 4),
      pack_(threads, std::move(factory)) {}

void AddAhead::Fill(size_t current) {
  // A writer that is already past next_ skips the sources in between, and they are never read
  // ahead.
  if (next_ < current) next_ = current;
  while (next_ < sources_.size() && pack_.Pending() < window_) {
    const Source& s = sources_[next_];
    if (s.isFolder || s.size > kLargestPackedAhead) {
      ++next_;
      continue;
    }
    // While nothing is pending, one file is read even if it alone exceeds kBytesAhead.
    if (pack_.Pending() > 0 && bytesAhead_ + s.size > kBytesAhead) return;
    size_t k = next_++;
    File file;
    file.reportErrors = false;
    const WChar* wide = s.path.wide.empty() ? nullptr : s.path.wide.c_str();
    if (!file.Open(s.path.narrow.c_str(), wide)) {
      reads_[k].openFailed = true;
      continue;
    }
    int64_t length = file.Length();
    int64_t dataStart = 0, dataEnd = 0;
    if (length > 0) file.DataRange(0, &dataStart, &dataEnd);
    // Grown past one block, or holding holes: streamed at its turn.
    if (length < 0 || static_cast<uint64_t>(length) > kLargestPackedAhead ||
        (length > 0 && (dataStart != 0 || dataEnd < length)))
      continue;
    std::vector<uint8_t> data(static_cast<size_t>(length));
    size_t got = 0;
    while (got < data.size()) {
      int n = file.Read(data.data() + got, static_cast<int>(data.size() - got));
      // A short or failed read ends the loop, and data keeps only the bytes actually read.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    data.resize(got);
    Read& r = reads_[k];
    r.taken = true;
    r.lengthAtOpen = length;
    // A length that differs from lengthAtOpen tells the writer the file changed while it was read.
    r.lengthAfter = file.Length();
    bytesAhead_ += data.size();
    pack_.Submit(k, std::move(data));
  }
}

PackedEntry AddAhead::Take(size_t index) {
  PackedEntry packed = pack_.Take(index);
  bytesAhead_ -= packed.unpackedSize;
  return packed;
}
