// vop x and vop t: extract an archive (or a self-extractor) into a folder, or decode it and
// check every CRC without writing anything.
#include <cstdio>
#include <cstring>

#include "crypt/secure_wipe.h"
#include "driver/console_ui.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/file_system.h"
#include "report/error_reporter.h"
#include "tools/password_file.h"
#include "tools/vop_commands.h"

namespace {

void PrintUsage(bool test) {
  if (test) {
    std::printf(
        "Usage: vop t [options] ARCHIVE\n"
        "Decodes every entry of ARCHIVE (a plain archive or a self-extractor) and checks its\n"
        "CRC; writes nothing.\n\n"
        "options:\n"
        "  --password-file FILE  read the password from the first line of FILE\n"
        "  -q, --quiet           no per-file lines\n");
  } else {
    std::printf(
        "Usage: vop x [options] ARCHIVE\n"
        "Extracts every entry of ARCHIVE (a plain archive or a self-extractor) with its stored\n"
        "path below the destination folder; nothing is written outside it.\n\n"
        "options:\n"
        "  -o DIR                destination folder (default: the current folder); made if missing\n"
        "  --password-file FILE  read the password from the first line of FILE\n"
        "                        (without it, vop asks on the terminal when one is needed)\n"
        "  -y, --overwrite       replace existing files without asking\n"
        "  -n, --skip-existing   keep existing files without asking\n"
        "  -q, --quiet           no per-file lines\n");
  }
}

int CommandExtract(int argc, char** argv, bool test) {
  const char* destination = nullptr;
  const char* passwordFile = nullptr;
  const char* archive = nullptr;
  ConsoleInterface& ui = VopConsole();
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      PrintUsage(test);
      return 0;
    } else if (!test && std::strcmp(a, "-o") == 0 && i + 1 < argc) {
      destination = argv[++i];
    } else if (std::strcmp(a, "--password-file") == 0 && i + 1 < argc) {
      passwordFile = argv[++i];
    } else if (!test && (std::strcmp(a, "-y") == 0 || std::strcmp(a, "--overwrite") == 0)) {
      ui.replaceAll = true;
    } else if (!test && (std::strcmp(a, "-n") == 0 || std::strcmp(a, "--skip-existing") == 0)) {
      ui.skipAll = true;
    } else if (std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0) {
      ui.quiet = true;
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(stderr, "vop: unknown option %s (see vop %s --help)\n", a, test ? "t" : "x");
      return ExitUsage;
    } else if (archive == nullptr) {
      archive = a;
    } else {
      std::fprintf(stderr, "vop: only one archive at a time (see vop %s --help)\n",
                   test ? "t" : "x");
      return ExitUsage;
    }
  }
  if (archive == nullptr) {
    PrintUsage(test);
    return ExitUsage;
  }

  ExtractOptions options;
  options.command = test ? 'T' : 'X';
  options.fileMasks.Add("*");
  if (passwordFile != nullptr) {
    if (!ReadPasswordFile(passwordFile, options.password)) return ExitUsage;
    ui.SetPassword(options.password);
  }
  // The archive is named before the destination becomes the current folder.
  char archivePath[kNameUnits];
  MakeFullName(archive, archivePath);
  options.archiveNames.Add(archivePath);

  if (destination != nullptr) {
    char folder[kNameUnits];
    std::snprintf(folder, sizeof folder, "%s", destination);
    CreatePath(folder, nullptr, false);
    if (!SetCurrentFolder(folder)) {
      std::fprintf(stderr, "vop: cannot use the destination folder %s\n", destination);
      return ExitCreate;
    }
  }

  Errors().Reset();
  {
    Extractor extractor;
    extractor.RunExtraction(options);
    if (extractor.FilesExtracted() == 0 && Errors().errorCount <= 1 && ui.errorLines == 0)
      std::fprintf(stderr, "vop: no files to %s\n", test ? "test" : "extract");
  }
  if (Errors().exitCode == 0 && !ui.IsRunActive()) Errors().RecordError(ExitUserBreak);
  if (Errors().exitCode == 0 && !ui.quiet) std::printf("All OK\n");
  return Errors().exitCode;
}
}  // namespace

int RunExtract(int argc, char** argv) { return CommandExtract(argc - 1, argv + 1, false); }
int RunTest(int argc, char** argv) { return CommandExtract(argc - 1, argv + 1, true); }
