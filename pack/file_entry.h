// PackFileEntry: one file from disk into an archive entry. The file is read in blocks that go
// through the packer into the archive as they come, so its size does not matter. When its data
// does not shrink, what was written is dropped and the file is read once more and stored. The
// entry holds the bytes the file had when it was opened; bytes added since are left out.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/archive_writer.h"

class ArchiveOutput;
class EntryPacker;
class File;

// The entry's header as the packer completed it: layout's name, times and attributes with the
// packed entry's sizes, method, CRC and salt.
EntrySpec CompletedEntry(const EntrySpec& layout, const struct PackedEntry& packed);

// Packs a whole file's bytes held in memory exactly as PackFileEntry packs the file (the same
// pieces reach the packer), so the entry's data is the same either way. For files without holes.
PackedEntry PackLikeFile(EntryPacker& packer, const std::vector<uint8_t>& data);

// Told of the bytes read so far, once per block (for a progress line).
class ReadProgress {
 public:
  virtual ~ReadProgress() = default;
  virtual void BytesRead(uint64_t done) = 0;
};

// layout: the entry's name, times and attributes; sizes, method, CRC and salt come from here.
// Returns the number of bytes stored, which is less than the length at the start when the file
// shrank (or could not be read to its end) meanwhile.
uint64_t PackFileEntry(File& source, const EntrySpec& layout, EntryPacker& packer,
                       ArchiveOutput& out, ReadProgress* progress = nullptr);
