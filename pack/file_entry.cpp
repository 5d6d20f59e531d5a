#include "pack/file_entry.h"

#include <algorithm>
#include <vector>

#include "pack/archive_output.h"
#include "pack/entry_packer.h"
#include "platform/file.h"
#include "report/error_reporter.h"

namespace {

// Bytes read at a time: large enough for few system calls, small beside the encoder's tables.
constexpr uint64_t kBlock = uint64_t(1) << 20;

EntrySpec Completed(const EntrySpec& layout, const PackedEntry& packed) {
  EntrySpec e = layout;
  e.flags |= packed.flags;
  e.method = packed.method;
  e.versionNeeded = packed.versionNeeded;
  e.unpackedSize = packed.unpackedSize;
  e.dataCrc = packed.dataCrc;
  if (packed.hasSalt) e.salt = std::vector<uint8_t>(packed.salt, packed.salt + kSaltSize);
  return e;
}

// One pass over the first length bytes of source (fewer if it has become shorter).
void Pass(File& source, uint64_t length, std::vector<uint8_t>& buffer, EntryPacker& packer,
          ArchiveOutput& out) {
  uint64_t done = 0;
  while (done < length) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    int n = source.Read(buffer.data(), static_cast<int>(want));
    if (n <= 0) break;
    PackedBytes packed = packer.Add(buffer.data(), static_cast<size_t>(n));
    out.WriteData(packed.data, packed.size);
    done += static_cast<uint64_t>(n);
    Errors().PollCancel();
  }
  PackedBytes last = packer.End();
  out.WriteData(last.data, last.size);
}

}  // namespace

void PackFileEntry(File& source, const EntrySpec& layout, EntryPacker& packer,
                   ArchiveOutput& out) {
  uint64_t length = static_cast<uint64_t>(std::max<int64_t>(source.Length(), 0));
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max<uint64_t>(std::min(length, kBlock), 1)));
  packer.Begin(length);
  // The header's room is sized for the file stored. Compressed data that does not shrink is
  // stored after all (but in a solid stream), so the guess is rarely wrong; when it is,
  // FinishEntry moves the data to fit.
  EntrySpec guess = Completed(layout, packer.Entry());
  guess.unpackedSize = length;
  out.BeginEntry(guess, packer.StoredSize(length));
  Pass(source, length, buffer, packer, out);
  if (packer.StoreInstead()) {
    out.DropData();
    source.Seek(0, 0);
    packer.BeginStored();
    Pass(source, length, buffer, packer, out);
  }
  out.FinishEntry(Completed(layout, packer.Entry()));
}
