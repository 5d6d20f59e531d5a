#include "pack/file_entry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pack/archive_output.h"
#include "pack/entry_packer.h"
#include "platform/file.h"
#include "report/error_reporter.h"

namespace {

// Bytes read at a time: large enough for few system calls, small beside the encoder's tables.
constexpr uint64_t kBlock = uint64_t(1) << 20;
// Stretches of zeros read from the file are passed over from this size on (a block of most file
// systems); shorter ones are written.
constexpr size_t kSmallestHole = 4096;

// Each byte equals the next and the first is zero: the library's comparison is far faster than
// a loop over the bytes.
bool AllZero(const uint8_t* data, size_t size) {
  return size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
}

// One pass over the first length bytes of source (fewer if it has become shorter). The holes of
// a sparse file are not read; stored, they and other stretches of zeros become holes in the
// archive.
void Pass(File& source, uint64_t length, std::vector<uint8_t>& buffer, EntryPacker& packer,
          ArchiveOutput& out, ReadProgress* progress) {
  uint64_t done = 0;
  int64_t dataStart = 0, dataEnd = 0;  // the stretch of data at or after done
  bool bufferZeroed = false;
  while (done < length) {
    if (done >= static_cast<uint64_t>(dataEnd)) source.DataRange(done, &dataStart, &dataEnd);
    uint64_t holeEnd = std::min(length, static_cast<uint64_t>(dataStart));
    size_t n;
    bool zeros;
    if (done < holeEnd) {
      n = static_cast<size_t>(std::min<uint64_t>(holeEnd - done, buffer.size()));
      if (packer.StoresPlain()) n = static_cast<size_t>(holeEnd - done);
      if (!bufferZeroed) std::fill(buffer.begin(), buffer.end(), 0);
      bufferZeroed = zeros = true;
      source.Seek(static_cast<int64_t>(done + n), 0);
    } else {
      uint64_t want = std::min<uint64_t>({buffer.size(), length - done,
                                          static_cast<uint64_t>(dataEnd) - done});
      int got = source.Read(buffer.data(), static_cast<int>(want));
      if (got <= 0) break;
      n = static_cast<size_t>(got);
      bufferZeroed = false;
      zeros = packer.StoresPlain() && n >= kSmallestHole && AllZero(buffer.data(), n);
    }
    if (zeros && packer.StoresPlain()) {
      packer.AddZeros(n);
      out.WriteZeros(n);
    } else {
      PackedBytes packed = packer.Add(buffer.data(), n);
      out.WriteData(packed.data, packed.size);
    }
    done += n;
    if (progress != nullptr) progress->BytesRead(done);
    Errors().PollCancel();
  }
  PackedBytes last = packer.End();
  out.WriteData(last.data, last.size);
}

}  // namespace

EntrySpec CompletedEntry(const EntrySpec& layout, const PackedEntry& packed) {
  EntrySpec e = layout;
  e.flags |= packed.flags;
  e.method = packed.method;
  e.versionNeeded = packed.versionNeeded;
  e.unpackedSize = packed.unpackedSize;
  e.dataCrc = packed.dataCrc;
  if (packed.hasSalt) e.salt = std::vector<uint8_t>(packed.salt, packed.salt + kSaltSize);
  return e;
}

PackedEntry PackLikeFile(EntryPacker& packer, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  auto pass = [&] {
    for (size_t done = 0; done < data.size();) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, data.size() - done));
      PackedBytes packed = packer.Add(data.data() + done, n);
      out.insert(out.end(), packed.data, packed.data + packed.size);
      done += n;
    }
    PackedBytes last = packer.End();
    out.insert(out.end(), last.data, last.data + last.size);
  };
  packer.Begin(data.size());
  pass();
  if (packer.StoreInstead()) {
    out.clear();
    packer.BeginStored();
    pass();
  }
  PackedEntry entry = packer.Entry();
  entry.data.swap(out);
  return entry;
}

uint64_t PackFileEntry(File& source, const EntrySpec& layout, EntryPacker& packer,
                       ArchiveOutput& out, ReadProgress* progress) {
  uint64_t length = static_cast<uint64_t>(std::max<int64_t>(source.Length(), 0));
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max<uint64_t>(std::min(length, kBlock), 1)));
  packer.Begin(length);
  // The header's room is sized for the file stored. Compressed data that does not shrink is
  // stored after all (but in a solid stream), so the guess is rarely wrong; when it is,
  // FinishEntry moves the data to fit.
  EntrySpec guess = CompletedEntry(layout, packer.Entry());
  guess.unpackedSize = length;
  out.BeginEntry(guess, packer.StoredSize(length));
  Pass(source, length, buffer, packer, out, progress);
  if (packer.StoreInstead()) {
    source.Seek(0, 0);
    packer.BeginStored();
    // Pieces cut in volumes from now on carry the stored method.
    EntrySpec stored = CompletedEntry(layout, packer.Entry());
    stored.unpackedSize = length;
    out.DropData(&stored);
    Pass(source, length, buffer, packer, out, nullptr);
  }
  out.FinishEntry(CompletedEntry(layout, packer.Entry()));
  return packer.Entry().unpackedSize;
}
