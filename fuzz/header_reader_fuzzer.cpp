// libFuzzer target of the header reader. The input is a whole file: a plain archive or a program
// with an archive joined to it. The file is identified, every block header is read to the end of
// the archive and every name is decoded in each of its encodings (the 8-bit OEM name, the compact
// 16-bit form, the UTF-8 form) into buffers of exactly the size given; then it is listed as
// "vop l" lists it. The same headers are also parsed straight from memory. Encrypted headers get
// the password kFuzzPassword. Every input runs a second time with its header CRCs set right.
// Checks: reads and writes stay inside their buffers, names come back terminated within their
// buffers, and the walk advances with every block (so it ends).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tools/archive_listing.h"
#include "archive/header_buffer.h"
#include "report/error_reporter.h"
#include "fuzz/fuzz_support.h"
#include "platform/charset.h"

namespace {

// Buffer sizes for every conversion: the smallest, a few small ones and the program's own.
const size_t kCapacities[] = {1, 2, 5, 16, kNameUnits};

template <typename T>
void RequireTerminated(const T* text, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (text[i] == 0) return;
  std::abort();
}

void DecodeParsedNames(const FileHeader& h) {
  RequireTerminated(h.name, kNameUnits);
  RequireTerminated(h.wideName, kNameUnits);
  RequireTerminated(OemToAnsiStatic(h.name), kNameUnits);
  for (size_t size : kCapacities) {
    std::vector<char> ansi(size * 3);  // an OEM byte takes up to three bytes of UTF-8
    OemToAnsi(h.name, ansi.data(), ansi.size());
    RequireTerminated(ansi.data(), ansi.size());
    std::vector<char> narrow(size);
    if (WideToAnsi(h.wideName, narrow.data(), narrow.size()))
      RequireTerminated(narrow.data(), narrow.size());
    std::vector<char> oem(size);
    AnsiToOem(ansi.data(), oem.data(), oem.size());
    RequireTerminated(oem.data(), oem.size());
  }
}

// The name field of a file header taken apart by hand, decoded with every capacity.
void DecodeNameField(const uint8_t* header, size_t available, const FileHeader& h) {
  size_t start = kFileHeaderFixedSize + ((h.flags & kFileLargeSizes) ? 8 : 0);
  if (start >= available) return;
  size_t length = h.nameLength < available - start ? h.nameLength : available - start;
  std::vector<uint8_t> field(header + start, header + start + length);
  const uint8_t* zero =
      length != 0 ? static_cast<const uint8_t*>(std::memchr(field.data(), 0, length)) : nullptr;
  size_t name8Length = zero != nullptr ? static_cast<size_t>(zero - field.data()) : length;
  std::vector<char> utf8(field.begin(), field.begin() + name8Length);
  utf8.push_back(0);
  for (size_t size : kCapacities) {
    std::vector<WChar> wide(size);
    size_t units = DecodeWideName(reinterpret_cast<const char*>(field.data()), name8Length,
                                  field.data() + name8Length + (zero != nullptr),
                                  length - name8Length - (zero != nullptr), wide.data(), size);
    if (units >= size || wide[units] != 0) std::abort();
    std::vector<WChar> fromUtf8(size);
    Utf8ToWide(utf8.data(), fromUtf8.data(), size);
    RequireTerminated(fromUtf8.data(), size);
  }
}

// The parser on memory: from the signature, block after block as the sizes say.
void WalkInMemory(const uint8_t* data, size_t size) {
  size_t searched = size < size_t(kSignatureSearchBuffer) ? size : size_t(kSignatureSearchBuffer);
  size_t pos = 0;
  while (pos + kSignatureSize <= searched && !IsArchiveSignature(data + pos)) ++pos;
  if (pos + kSignatureSize > searched) return;
  pos += kSignatureSize;
  BlockHeader block;
  MainHeader main;
  EndArchiveHeader end;
  auto file = std::make_unique<FileHeader>();
  auto sub = std::make_unique<FileHeader>();
  while (pos < size) {
    HeaderBuffer buffer(data + pos, size - pos);
    uint32_t dataSize = 0;
    if (ReadBlockHeaderBytes(buffer, HeaderTargets{block, main, *file, *sub, end}, &dataSize) !=
        HeaderStatus::kParsed)
      return;
    uint64_t step = block.size + uint64_t(dataSize);
    if (block.type == kBlockFile || block.type == kBlockSub) {
      const FileHeader& h = block.type == kBlockFile ? *file : *sub;
      DecodeParsedNames(h);
      DecodeNameField(buffer.Bytes(), buffer.Available(), h);
      if (h.packedTotal >= size) return;  // also keeps the sum below from wrapping
      step += h.packedTotal;
    }
    if (step >= size - pos) return;
    pos += static_cast<size_t>(step);
  }
}

// The reader on the file, as the extractor and the listing drive it.
void WalkFile(const std::string& path, size_t size) {
  Archive arc;  // its own password buffer: asked from the interface when needed
  if (!arc.Open(path.c_str()) || !arc.Identify(true)) return;
  for (size_t blocks = 0; arc.IsOpen(); ++blocks) {
    if (blocks > size) std::abort();  // every block moves on by a byte at least
    if (arc.ReadBlockHeader() == 0) break;
    if (arc.nextBlock <= arc.blockStart) std::abort();
    if (arc.currentType == kBlockFile) DecodeParsedNames(arc.fileHeader);
    if (arc.currentType == kBlockSub) DecodeParsedNames(arc.subHeader);
    arc.SkipBlock();
  }
}

void Run(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  WalkInMemory(data, size);
  static const std::string path = ScratchFolder() + "input.vop";
  WriteScratchFile(path, data, size);
  try {
    WalkFile(path, size);
  } catch (const ProcessExit&) {
  }
  Errors().Reset();
  try {
    ListArchive(path.c_str(), nullptr);
  } catch (const ProcessExit&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  std::vector<uint8_t> fixed = WithHeaderCrcsFixed(data, size);
  if (!fixed.empty()) Run(fixed.data(), fixed.size());
  return 0;
}
