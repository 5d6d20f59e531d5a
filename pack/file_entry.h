// PackFileEntry: one file from disk into an archive entry. The file is read in blocks that go
// through the packer into the archive as they come, so its size does not matter. When its data
// does not shrink, what was written is dropped and the file is read once more and stored. The
// entry holds the bytes the file had when it was opened; bytes added since are left out.
#pragma once
#include <cstdint>

#include "pack/archive_writer.h"

class ArchiveOutput;
class EntryPacker;
class File;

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
