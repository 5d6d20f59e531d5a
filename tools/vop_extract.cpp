// vop x and vop t: extract an archive (or a self-extractor) into a folder, or decode it and
// check every CRC without writing anything.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/secure_wipe.h"
#include "driver/console_ui.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/file_system.h"
#include "report/error_reporter.h"
#include "tools/password_file.h"
#include "tools/vop_commands.h"

namespace {

const char kNameHelp[] =
    "\nA NAME is an entry's path ('/' or '\\' between folders) or a mask: '*' matches any\n"
    "characters, '?' one; letters match in either case. A NAME without a folder part is\n"
    "matched against the last part of each path (\"*.txt\" selects text files in every\n"
    "folder); a folder's NAME selects everything below it. Quote masks for the shell.\n";

void PrintUsage(bool test) {
  if (test) {
    std::printf(
        "Usage: vop t [options] ARCHIVE [NAME...]\n"
        "Decodes every entry of ARCHIVE (a plain archive or a self-extractor), or those that\n"
        "the NAMEs select, and checks its CRC; writes nothing.\n\n"
        "options:\n"
        "  --password-file FILE  read the password from the first line of FILE\n"
        "  -q, --quiet           no per-file lines\n%s", kNameHelp);
  } else {
    std::printf(
        "Usage: vop x [options] ARCHIVE [NAME...]\n"
        "Extracts every entry of ARCHIVE (a plain archive or a self-extractor), or those that\n"
        "the NAMEs select, with its stored path below the destination folder; nothing is\n"
        "written outside it.\n\n"
        "options:\n"
        "  -o DIR                destination folder (default: the current folder); made if missing\n"
        "  --password-file FILE  read the password from the first line of FILE\n"
        "                        (without it, vop asks on the terminal when one is needed)\n"
        "  -y, --overwrite       replace existing files without asking\n"
        "  -n, --skip-existing   keep existing files without asking\n"
        "  -q, --quiet           no per-file lines\n%s", kNameHelp);
  }
}

// A name as the archive spells it: '\\' between components, no leading "./" or separator.
std::string ArchiveMask(const char* name) {
  std::string mask(name);
  for (char& c : mask)
    if (c == '/') c = '\\';
  while (mask.compare(0, 2, ".\\") == 0) mask.erase(0, 2);
  while (!mask.empty() && mask[0] == '\\') mask.erase(0, 1);
  return mask;
}

int CommandExtract(int argc, char** argv, bool test) {
  const char* destination = nullptr;
  const char* passwordFile = nullptr;
  const char* archive = nullptr;
  std::vector<std::string> names;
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
      names.push_back(ArchiveMask(a));
    }
  }
  if (archive == nullptr) {
    PrintUsage(test);
    return ExitUsage;
  }

  ExtractOptions options;
  options.command = test ? 'T' : 'X';
  if (names.empty()) options.fileMasks.Add("*");
  for (const std::string& name : names) options.fileMasks.Add(name.c_str());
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
      return kExitCreate;
    }
  }

  FindData found;
  if (FindOne(archivePath, nullptr, &found) && !found.isFolder) ui.SetProgressTotal(found.size);
  Errors().Reset();
  {
    Extractor extractor;
    extractor.RunExtraction(options);
    if (extractor.FilesExtracted() == 0 && Errors().errorCount <= 1 && ui.errorLines == 0)
      std::fprintf(stderr, names.empty() ? "vop: no files to %s\n"
                                         : "vop: no entries match the names given to %s\n",
                   test ? "test" : "extract");
  }
  ui.ClearProgress();
  if (Errors().exitCode == 0 && !ui.IsRunActive()) Errors().RecordError(kExitUserBreak);
  if (Errors().exitCode == 0 && !ui.quiet) std::printf("All OK\n");
  return Errors().exitCode;
}
}  // namespace

int RunExtract(int argc, char** argv) { return CommandExtract(argc - 1, argv + 1, false); }
int RunTest(int argc, char** argv) { return CommandExtract(argc - 1, argv + 1, true); }
