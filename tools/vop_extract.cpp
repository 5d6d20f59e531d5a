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
#include "tools/option_parser.h"
#include "tools/password_file.h"
#include "tools/vop_commands.h"

namespace {

// Appended to both help texts by PrintUsage.
const char kNameHelp[] =
    "\nA NAME is an entry's path ('/' or '\\' between folders) or a mask: '*' matches any\n"
    "characters, '?' one; letters match in either case. A NAME without a folder part is\n"
    "matched against the last part of each path (\"*.txt\" selects text files in every\n"
    "folder); a folder's NAME selects everything below it. Quote masks for the shell.\n";

// Each usage line is printed in the full help and, through ReportUsageError, after a parse error.
const char kTestUsageLine[] = "Usage: vop t [options] ARCHIVE [NAME...]\n";
const char kExtractUsageLine[] = "Usage: vop x [options] ARCHIVE [NAME...]\n";

void PrintUsage(bool test) {
  if (test) {
    std::printf(
        "%s"
        "Decodes every entry of ARCHIVE (a plain archive or a self-extractor), or those that\n"
        "the NAMEs select, and checks its CRC; writes nothing.\n\n"
        "options:\n"
        "  --password-file FILE  read the password from the first line of FILE\n"
        "  -q, --quiet           no per-file lines\n%s", kTestUsageLine, kNameHelp);
  } else {
    std::printf(
        "%s"
        "Extracts every entry of ARCHIVE (a plain archive or a self-extractor), or those that\n"
        "the NAMEs select, with its stored path below the destination folder; nothing is\n"
        "written outside it.\n\n"
        "options:\n"
        "  -o DIR                destination folder (default: the current folder); made if missing\n"
        "  --password-file FILE  read the password from the first line of FILE\n"
        "                        (without it, vop asks on the terminal when one is needed)\n"
        "  -y, --overwrite       replace existing files without asking\n"
        "  -n, --skip-existing   keep existing files without asking\n"
        "  -q, --quiet           no per-file lines\n%s", kExtractUsageLine, kNameHelp);
  }
}

// A name as the archive spells it: '\\' between components, no leading "./" or separator.
std::string ArchiveMask(const char* name) {
  // For example, "./docs/a.txt" becomes "docs\\a.txt" and "/x" becomes "x". Separators inside the
  // name are kept as they are.
  std::string mask(name);
  for (char& c : mask)
    if (c == '/') c = '\\';
  while (mask.compare(0, 2, ".\\") == 0) mask.erase(0, 2);
  while (!mask.empty() && mask[0] == '\\') mask.erase(0, 1);
  return mask;
}

// vop x and vop t share this body. test selects the option table, the help text and the 'T' or 'X'
// command given to the extractor. argv no longer holds the command name.
int CommandExtract(int argc, char** argv, bool test) {
  const char* destination = nullptr;
  const char* passwordFile = nullptr;
  const char* archive = nullptr;
  std::vector<std::string> names;
  ConsoleInterface& ui = VopConsole();
  bool help = false;
  std::vector<OptionRow> table = {
      {'h', "help", OptionValue::kNone, SetFlag(help)},
      {0, "password-file", OptionValue::kRequired, SetText(passwordFile)},
      {'q', "quiet", OptionValue::kNone, SetFlag(ui.quiet)},
  };
  // -o, -y and -n are offered only to vop x, since vop t writes nothing.
  if (!test) {
    table.push_back({'o', nullptr, OptionValue::kRequired, SetText(destination)});
    table.push_back({'y', "overwrite", OptionValue::kNone, SetFlag(ui.replaceAll)});
    table.push_back({'n', "skip-existing", OptionValue::kNone, SetFlag(ui.skipAll)});
  }
  std::vector<const char*> operands;
  std::string error;
  if (!ParseOptions(table, argc, argv, operands, error))
    return ReportUsageError(test ? "t" : "x", test ? kTestUsageLine : kExtractUsageLine, error);
  if (help) {
    PrintUsage(test);
    return 0;
  }
  // The first operand is the archive, and each later one becomes a mask in the archive's spelling.
  if (!operands.empty()) archive = operands[0];
  for (size_t i = 1; i < operands.size(); ++i) names.push_back(ArchiveMask(operands[i]));
  // With no archive, the full help is printed and the run ends with the usage status.
  if (archive == nullptr) {
    PrintUsage(test);
    return kExitUsage;
  }

  ExtractOptions options;
  options.command = test ? 'T' : 'X';
  ui.testing = test;
  // Without names, the single mask "*" selects every entry.
  if (names.empty()) options.fileMasks.Add("*");
  for (const std::string& name : names) options.fileMasks.Add(name.c_str());
  // A password from a file goes both to the extraction options and to the console. An unreadable
  // file ends the run before anything is opened.
  if (passwordFile != nullptr) {
    if (!ReadPasswordFile(passwordFile, options.password)) return kExitUsage;
    ui.SetPassword(options.password);
  }
  // The archive is named before the destination becomes the current folder.
  char archivePath[kNameUnits];
  MakeFullName(archive, archivePath);
  options.archiveNames.Add(archivePath);

  if (destination != nullptr) {
    char folder[kNameUnits];
    std::snprintf(folder, sizeof folder, "%s", destination);
    // A folder that cannot be made is reported when SetCurrentFolder fails to enter it.
    CreatePath(folder, nullptr, false);
    if (!SetCurrentFolder(folder)) {
      std::fprintf(stderr, "vop: cannot use the destination folder %s\n", destination);
      return kExitCreate;
    }
  }

  FindData found;
  // When the archive names a file, its size becomes the progress total; otherwise no total is set.
  if (FindOne(archivePath, nullptr, &found) && !found.isFolder) ui.SetProgressTotal(found.size);
  // Errors is reset so that the counts read below come only from this run.
  Errors().Reset();
  {
    // The extractor lives in its own block, so it is destroyed before the progress line is settled
    // and the status is read.
    Extractor extractor;
    extractor.RunExtraction(options);
    // The "no files" line is printed only when nothing was extracted, at most one error was
    // counted and no error line reached the console.
    if (extractor.FilesExtracted() == 0 && Errors().errorCount <= 1 && ui.errorLines == 0)
      std::fprintf(stderr, names.empty() ? "vop: no files to %s\n"
                                         : "vop: no entries match the names given to %s\n",
                   test ? "test" : "extract");
  }
  // A run that succeeded and is still active keeps its progress line at 100 %; otherwise the line
  // is cleared.
  if (Errors().exitCode == 0 && ui.IsRunActive()) ui.EndProgress();  // kept, at 100 %
  else ui.ClearProgress();
  // A run no longer active with no error recorded is given the user-break status, which also
  // suppresses "All OK".
  if (Errors().exitCode == 0 && !ui.IsRunActive()) Errors().RecordError(kExitUserBreak);
  if (Errors().exitCode == 0 && !ui.quiet) std::printf("All OK\n");
  return Errors().exitCode;
}
}  // namespace

// Both entry points drop the command name before the shared body parses the options.
int RunExtract(int argc, char** argv) { return CommandExtract(argc - 1, argv + 1, false); }
int RunTest(int argc, char** argv) { return CommandExtract(argc - 1, argv + 1, true); }
