// What the encoder looks at to choose filters: the layout a file's header announces
// (uncompressed WAV sound, BMP images, executables) and statistics of a block (near CALL and
// JMP opcodes of x86 code, the order-0 entropy of candidate transforms).
#pragma once
#include <cstddef>
#include <cstdint>

struct FileLayout {
  enum class Kind { kOther, kExecutable, kWav, kBmp };
  Kind kind = Kind::kOther;
  // WAV and BMP: the samples or pixels, in the file.
  uint64_t dataStart = 0;
  uint64_t dataSize = 0;
  uint32_t frameBytes = 0;  // WAV: bytes per frame (all channels); BMP: bytes per pixel
  uint32_t lineBytes = 0;   // BMP: bytes per row, padding included
};

// The layout of a file from its first bytes (head, at most the whole file) and its size.
FileLayout DetectLayout(const uint8_t* head, size_t headSize, uint64_t fileSize);

// CALL (0xE8) and JMP (0xE9) opcodes of a block whose 32-bit operand reaches less than 16 MiB
// either way, as relative targets in code do.
struct NearBranches {
  uint32_t calls = 0;
  uint32_t jumps = 0;
};
NearBranches CountNearBranches(const uint8_t* data, size_t size);

// Order-0 entropy of the bytes, in bits for the whole range.
double EntropyBits(const uint8_t* data, size_t size);
// The same for the bytes EncodeDelta(data, .., size, width) would write, without writing them:
// the order of the output does not change its entropy.
double DeltaEntropyBits(const uint8_t* data, size_t size, uint32_t width);
