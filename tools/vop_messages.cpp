// vop messages: writes the translation template of the installers, and turns a filled one into
// the block of translated texts that vop a --messages puts between the stub and the archive.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pack/message_block.h"
#include "pack/message_template.h"
#include "pack/archive_writer.h"
#include "report/error_reporter.h"
#include "tools/installer_messages.h"
#include "tools/vop_commands.h"

namespace {
// Writes to standard output, since it answers --help.
void PrintUsage() {
  std::printf(
      "Usage: vop messages [-o FILE]\n"
      "Writes the translation template of the installers (UTF-8) to FILE or standard output:\n"
      "every text a user can see, grouped by where it appears. Fill in the translations and\n"
      "build a translated installer with\n"
      "  vop a --sfx ... --messages FILE --codepage N ARCHIVE PATH...\n"
      "where N is the Windows ANSI code page of the language (1252 Western European, 1250\n"
      "Central European, 1251 Cyrillic, 1253 Greek, 1254 Turkish, 1255 Hebrew, 1256 Arabic,\n"
      "1257 Baltic, 1258 Vietnamese, 874 Thai, 932 Japanese, 936 Simplified Chinese, 949\n"
      "Korean, 950 Traditional Chinese).\n");
}
}  // namespace

// Reads the whole template, drops a leading UTF-8 byte-order mark, parses the entries and encodes
// them for codePage into block. Every failure is reported on standard error, naming the template
// file, and returns false. Warnings are printed only on success and do not make it fail.
bool MakeMessageBlock(const char* templatePath, int codePage, std::string& block) {
  ByteVector bytes;
  if (!ReadWholeFile(templatePath, bytes)) {
    std::fprintf(stderr, "vop: cannot read the translations %s\n", templatePath);
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  // Text shorter than three bytes simply fails the comparison, so an empty file goes to the parser
  // unchanged.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // an editor's byte-order mark
  std::vector<MessageEntry> entries;
  std::string error;
  std::vector<std::string> warnings;
  // BuildMessageBlock runs only if the template parsed, and both calls report into the same error
  // string.
  if (!ReadMessageTemplate(text, entries, error) ||
      !BuildMessageBlock(entries, codePage, block, error, &warnings)) {
    std::fprintf(stderr, "vop: %s: %s\n", templatePath, error.c_str());
    return false;
  }
  for (const std::string& w : warnings)
    std::fprintf(stderr, "vop: %s: warning: %s\n", templatePath, w.c_str());
  return true;
}

int RunMessages(int argc, char** argv) {
  const char* output = nullptr;
  // i starts at 1 because argv[0] is "messages". A later -o replaces an earlier one.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else {
      std::fprintf(stderr, "vop: unknown argument %s (see vop messages --help)\n", argv[i]);
      return kExitUsage;
    }
  }
  // The template is built before anything is opened, so a file is created only once the text
  // exists.
  std::string text = WriteMessageTemplate(InstallerTexts());
  // Opened in binary mode so that the UTF-8 bytes are written unchanged.
  std::FILE* out = output != nullptr ? std::fopen(output, "wb") : stdout;
  if (out == nullptr) {
    std::fprintf(stderr, "vop: cannot create %s\n", output);
    return kExitCreate;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose is evaluated before ok, so the file is always closed. stdout is flushed, not closed. A
  // failure of either the write or this step gives kExitWrite.
  if (output != nullptr) ok = std::fclose(out) == 0 && ok;
  else ok = std::fflush(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "vop: cannot write the template\n");
    return kExitWrite;
  }
  return 0;
}
