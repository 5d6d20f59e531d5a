// File headers and block statistics for the choice of filters.
#include "pack/filter_detect.h"

#include <cmath>
#include <cstring>

namespace {

// Little-endian reads with no bounds check; every caller has already checked that the bytes lie
// within the head.
uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// RIFF WAVE with 8- to 32-bit PCM samples (plain or extensible format) and a data chunk.
bool DetectWav(const uint8_t* h, size_t n, uint64_t fileSize, FileLayout& out) {
  // Walks the RIFF chunks after the 12-byte header. A "fmt " chunk must come before "data": a data
  // chunk met first leaves frameBytes at 0, and the file is refused.
  if (n < 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return false;
  uint32_t frameBytes = 0;
  // Each step needs the whole 8-byte chunk header (id, then size) inside the head; the fmt body's
  // first 16 bytes must be there too.
  for (size_t at = 12; at + 8 <= n;) {
    uint32_t size = Le32(h + at + 4);
    if (std::memcmp(h + at, "fmt ", 4) == 0 && size >= 16 && at + 8 + 16 <= n) {
      const uint8_t* f = h + at + 8;
      uint32_t format = Le16(f);
      uint32_t channels = Le16(f + 2);
      uint32_t blockAlign = Le16(f + 12);
      uint32_t bits = Le16(f + 14);
      bool pcm = format == 1 || format == 0xFFFE;
      // The frame size must match the sample width rounded up to whole bytes; for example, 2
      // channels of 24 bits give 2 * 3 = 6.
      bool aligned = blockAlign == channels * ((bits + 7) / 8);
      if (!pcm || channels == 0 || bits < 8 || bits > 32 || !aligned) return false;
      frameBytes = blockAlign;
    } else if (std::memcmp(h + at, "data", 4) == 0) {
      if (frameBytes == 0) return false;
      out.kind = FileLayout::Kind::kWav;
      out.dataStart = at + 8;
      out.dataSize = size;
      // A data size that runs past the file is cut back to end at the file's end.
      if (out.dataStart + out.dataSize > fileSize) out.dataSize = fileSize - out.dataStart;
      out.frameBytes = frameBytes;
      return true;
    }
    // Chunk bodies are padded to an even length, so a chunk with size 5 moves the walk 8 + 5 + 1 =
    // 14 bytes on.
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
  return false;
}

// Uncompressed bottom-up or top-down BMP of 8, 24 or 32 bits per pixel.
bool DetectBmp(const uint8_t* h, size_t n, uint64_t fileSize, FileLayout& out) {
  if (n < 54 || h[0] != 'B' || h[1] != 'M') return false;
  uint32_t dataStart = Le32(h + 10);
  uint32_t infoSize = Le32(h + 14);
  if (infoSize < 40) return false;
  int32_t width = static_cast<int32_t>(Le32(h + 18));
  int32_t height = static_cast<int32_t>(Le32(h + 22));
  uint32_t bits = Le16(h + 28);
  uint32_t compression = Le32(h + 30);
  // Bitfield compression (3) is accepted only with 32-bit pixels.
  bool plain = compression == 0 || (compression == 3 && bits == 32);
  if (!plain || width <= 0 || height == 0 || (bits != 8 && bits != 24 && bits != 32))
    return false;
  // A negative height marks a top-down image; the row count is its magnitude.
  uint64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits is 72 bits, and (72 + 31) / 32 *
  // 4 gives 12 bytes.
  uint64_t line = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  if (line > 0xFFFFFFFFu || dataStart >= fileSize) return false;
  out.kind = FileLayout::Kind::kBmp;
  out.dataStart = dataStart;
  out.dataSize = line * rows;
  if (out.dataStart + out.dataSize > fileSize) out.dataSize = fileSize - out.dataStart;
  out.frameBytes = bits / 8;
  out.lineBytes = static_cast<uint32_t>(line);
  return true;
}

bool IsExecutable(const uint8_t* h, size_t n) {
  if (n >= 4 && std::memcmp(h, "\x7F" "ELF", 4) == 0) return true;  // ELF
  // An MZ file counts only when at least the 64-byte DOS header is present.
  if (n >= 0x40 && h[0] == 'M' && h[1] == 'Z') return true;         // DOS, PE
  if (n >= 4) {
    // The magic is read little-endian, so the byte-swapped values cover files of the other byte
    // order.
    uint32_t magic = Le32(h);  // Mach-O, 32 and 64 bits, either byte order
    if (magic == 0xFEEDFACE || magic == 0xFEEDFACF || magic == 0xCEFAEDFE || magic == 0xCFFAEDFE)
      return true;
  }
  return false;
}

}  // namespace

FileLayout DetectLayout(const uint8_t* head, size_t headSize, uint64_t fileSize) {
  FileLayout layout;
  // BMP is tried only if WAV fails, and the executable test only if both fail; otherwise the kind
  // stays kOther.
  if (DetectWav(head, headSize, fileSize, layout) || DetectBmp(head, headSize, fileSize, layout))
    return layout;
  if (IsExecutable(head, headSize)) layout.kind = FileLayout::Kind::kExecutable;
  return layout;
}

NearBranches CountNearBranches(const uint8_t* data, size_t size) {
  // Without branches on the bytes: whole files of any content pass through here.
  uint32_t calls = 0, jumps = 0;
  // Every position with four bytes after it is tested, including positions inside another match's
  // operand. top is the operand's most significant byte, and 00 or FF means it lies within ±16
  // MiB.
  for (size_t i = 0; i + 5 <= size; i++) {
    const uint8_t b = data[i], top = data[i + 4];
    const uint32_t near = (top == 0x00) | (top == 0xFF);
    calls += (b == 0xE8) & near;
    jumps += (b == 0xE9) & near;
  }
  return NearBranches{calls, jumps};
}

namespace {

// Byte counts, kept in four tables so that runs of one value do not wait on each increment.
struct ByteCounts {
  // Four separate count tables, so that neighbouring equal bytes increment different counters.
  uint32_t lane[4][256] = {};
  void Merge(uint32_t* counts) const {
    for (int v = 0; v < 256; v++) counts[v] = lane[0][v] + lane[1][v] + lane[2][v] + lane[3][v];
  }
};

// Shannon sum of -c * log2(c / size). With 4 each of two values in 8 bytes, each term is 4 * 1,
// giving 8 bits. size must equal the sum of the counts.
double BitsOfCounts(const uint32_t* counts, size_t size) {
  double bits = 0;
  for (int v = 0; v < 256; v++) {
    const uint32_t c = counts[v];
    if (c) bits -= c * std::log2(static_cast<double>(c) / static_cast<double>(size));
  }
  return bits;
}

}  // namespace

double EntropyBits(const uint8_t* data, size_t size) {
  ByteCounts lanes;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    lanes.lane[0][data[i]]++;
    lanes.lane[1][data[i + 1]]++;
    lanes.lane[2][data[i + 2]]++;
    lanes.lane[3][data[i + 3]]++;
  }
  // Bytes left over after the 4-byte steps go to lane 0.
  for (; i < size; i++) lanes.lane[0][data[i]]++;
  uint32_t counts[256];
  lanes.Merge(counts);
  return BitsOfCounts(counts, size);
}

double DeltaEntropyBits(const uint8_t* data, size_t size, uint32_t width) {
  ByteCounts lanes;
  // Each channel's first byte is taken from 0.
  const size_t head = width < size ? width : size;
  for (size_t i = 0; i < head; i++) lanes.lane[0][static_cast<uint8_t>(0 - data[i])]++;
  size_t i = head;
  for (; i + 4 <= size; i += 4) {
    // Here i >= width, so the channel's previous byte, width back, is in range; with width 3, byte
    // 7 yields data[4] - data[7] mod 256.
    lanes.lane[0][static_cast<uint8_t>(data[i - width] - data[i])]++;
    lanes.lane[1][static_cast<uint8_t>(data[i + 1 - width] - data[i + 1])]++;
    lanes.lane[2][static_cast<uint8_t>(data[i + 2 - width] - data[i + 2])]++;
    lanes.lane[3][static_cast<uint8_t>(data[i + 3 - width] - data[i + 3])]++;
  }
  for (; i < size; i++) lanes.lane[0][static_cast<uint8_t>(data[i - width] - data[i])]++;
  uint32_t counts[256];
  lanes.Merge(counts);
  return BitsOfCounts(counts, size);
}
