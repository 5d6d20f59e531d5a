// libFuzzer target of the comment reader. The input is a whole file (an archive, or a program
// with one joined to it). After identification the archive comment is loaded as the
// self-extractor loads its script, then the text of every CMT sub-block of the archive is read
// in turn (stored, packed, encrypted, 8-bit or UTF-16). Encrypted data gets the password
// kFuzzPassword.
// Checks: the reads stay inside their buffers, a loaded text holds as many bytes as it says, and
// the walk over the sub-blocks advances (so it ends).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "archive/archive_comment.h"
#include "extract/error_reporter.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every byte is read, so that a count beyond the text's buffer shows.
void TouchText(const Array<uint8_t>& text, size_t count) {
  if (count > text.Count()) std::abort();
  volatile uint8_t sink = 0;
  for (size_t i = 0; i < count; ++i) sink ^= text[i];
}

void ReadComments(const std::string& path, size_t size) {
  char password[kPasswordSize] = {};
  std::snprintf(password, sizeof password, "%s", kFuzzPassword);
  Archive arc(password);
  if (!arc.Open(path.c_str()) || !arc.Identify(true)) return;
  Array<uint8_t> text;
  if (LoadComment(arc, text)) {
    if (text.Count() == 0) std::abort();
    TouchText(text, text.Count());
  }
  // Every CMT sub-block, not only the first one that LoadComment takes.
  arc.Seek(static_cast<int64_t>(arc.archiveStart) + kSignatureSize + arc.mainHeader.size, 0);
  for (size_t found = 0; arc.IsOpen() && arc.FindSubBlock("CMT") != 0; ++found) {
    if (found > size) std::abort();  // every block moves on by a byte at least
    int64_t start = arc.blockStart;
    Array<uint8_t> one;
    size_t length = ReadCommentText(arc, one);
    TouchText(one, length);
    if (!arc.IsOpen()) break;
    if (arc.nextBlock <= start) std::abort();
    arc.SkipBlock();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  static const std::string path = ScratchFolder() + "input.vop";
  WriteScratchFile(path, data, size);
  try {
    ReadComments(path, size);
  } catch (const ProcessExit&) {
  }
  return 0;
}
