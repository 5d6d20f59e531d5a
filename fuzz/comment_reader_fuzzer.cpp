// libFuzzer target of the comment reader. The input is a whole file (an archive, or a program
// with one joined to it). After identification the archive comment is loaded as the
// self-extractor loads its script, then the text of every CMT sub-block of the archive is read
// in turn (stored, packed, encrypted, 8-bit or UTF-16). Encrypted data gets the password
// kFuzzPassword. Every input runs a second time with its header CRCs set right.
// Checks: the reads stay inside their buffers, a text is no longer than its buffer, the walk
// over the sub-blocks advances (so it ends), and the texts are the same whatever fresh heap
// memory held (each run is made twice, with the heap filled differently).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "extract/archive_comment.h"
#include "report/error_reporter.h"
#include "fuzz/fuzz_support.h"

namespace {

// Texts longer than this go into the transcript cut (fresh heap is filled only so far).
constexpr size_t kTranscriptLimit = size_t(1) << 20;

// Checks the text against its buffer and appends it to the transcript of the run.
void Record(std::string& transcript, const Array<uint8_t>& text, size_t count) {
  if (count > text.Count()) std::abort();
  transcript += std::to_string(count) + ":";
  if (count == 0) return;
  volatile uint8_t last = text[count - 1];  // the sanitizer sees a count beyond the buffer
  (void)last;
  const char* bytes = reinterpret_cast<const char*>(text.Data());
  transcript.append(bytes, count < kTranscriptLimit ? count : kTranscriptLimit);
}

void ReadComments(const std::string& path, size_t size, std::string& transcript) {
  Password password(kFuzzPassword);
  Archive arc(&password);
  if (!arc.Open(path.c_str()) || !arc.Identify(true)) return;
  Array<uint8_t> text;
  if (LoadComment(arc, text)) {
    if (text.Count() == 0) std::abort();
    Record(transcript, text, text.Count());
  }
  // Every CMT sub-block, not only the first one that LoadComment takes.
  arc.Seek(static_cast<int64_t>(arc.archiveStart) + kSignatureSize + arc.mainHeader.size, 0);
  for (size_t found = 0; arc.IsOpen() && arc.FindSubBlock("CMT") != 0; ++found) {
    if (found > size) std::abort();  // every block moves on by a byte at least
    int64_t start = arc.blockStart;
    Array<uint8_t> one;
    Record(transcript, one, ReadCommentText(arc, one));
    if (!arc.IsOpen()) break;
    if (arc.nextBlock <= start) std::abort();
    arc.SkipBlock();
  }
}

std::string Transcript(const uint8_t* data, size_t size, uint8_t heapFill) {
  BeginFuzzInput();
  SetFreshHeapFill(heapFill);
  static const std::string path = ScratchFolder() + "input.vop";
  WriteScratchFile(path, data, size);
  std::string transcript;
  try {
    ReadComments(path, size, transcript);
  } catch (const ProcessExit&) {
    transcript += "(fatal)";
  }
  return transcript;
}

void Run(const uint8_t* data, size_t size) {
  if (Transcript(data, size, 0x00) != Transcript(data, size, 0xFF)) {
    std::fprintf(stderr, "comment_reader_fuzzer: a comment holds heap bytes that nothing wrote\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  std::vector<uint8_t> fixed = WithHeaderCrcsFixed(data, size);
  if (!fixed.empty()) Run(fixed.data(), fixed.size());
  return 0;
}
