// The archive comment (the SFX script) and the reading of sub-block data.
// Sub-block data (the comment, security descriptors, streams) is read through a data pipeline
// and a decoder of its own, so stored, packed and encrypted sub-blocks are all handled.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/array.h"

class Archive;
class File;

// Reads the comment of an identified archive into out (ANSI text, no terminator in the count).
// True when a non-empty comment was read. The archive's position is kept.
bool LoadComment(Archive& arc, Array<uint8_t>& out);

// Reads the text of the current CMT sub-block (the archive positioned after its header);
// UTF-16 text is converted to ANSI and cut at its first zero. The length, 0 on failure.
size_t ReadCommentText(Archive& arc, Array<uint8_t>& out);

// Sub-block data read into memory (a comment, a security descriptor) keeps at most this many
// bytes; the rest is checked but dropped.
constexpr size_t kSubBlockMemoryLimit = 16 << 20;

// Reads the data of the current sub-block into out or file (either may be null) and checks its
// CRC and size. A header or data CRC mismatch, or data of another size than the header gives,
// records exit code 3; nothing is shown.
bool ReadSubBlockData(Archive& arc, Array<uint8_t>* out, File* file);
