// vop l: lists the contents of archives and self-extractors, as a table or as JSON.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/secure_wipe.h"
#include "driver/console_ui.h"
#include "report/error_reporter.h"
#include "tools/archive_listing.h"
#include "tools/option_parser.h"
#include "tools/password_file.h"
#include "tools/vop_commands.h"

// Printed to standard output for --help, to standard error when no ARCHIVE is given, and handed to
// ReportUsageError when the options cannot be parsed.
static const char kListUsage[] =
    "Usage: vop l [-v | --json] [--password-file FILE] ARCHIVE...\n"
    "\n"
    "Lists every entry of an archive, or of the archive joined to a self-extractor:\n"
    "unpacked and packed size, method, unpack version, attributes, modification time,\n"
    "CRC-32, host system, flags (dir, encrypted, solid, split-before, split-after,\n"
    "old-version, unicode, salt) and name. Sub-blocks are shown as <CMT>, <ACL>,\n"
    "<STM name>, <RR>, <AV>; other blocks by their type. A set of volumes is listed\n"
    "from its first volume on, one volume after another.\n"
    "\n"
    "  -v, --verbose         also show the archive comment (an installer's script)\n"
    "  --json                one JSON array on standard output, one object per file or folder\n"
    "                        entry of every ARCHIVE, for scripts. Fields: archive, name ('/'\n"
    "                        between folders), type (\"file\" or \"folder\"), size, packed,\n"
    "                        method, version, host (\"dos\", \"os2\", \"windows\", \"posix\" or a\n"
    "                        number), attributes (number), mode (\"-rwxr-xr-x\" for POSIX\n"
    "                        entries, else null), modified (local time as stored,\n"
    "                        \"YYYY-MM-DDThh:mm:ss.fffffff\", or null), crc32 (8 hex digits),\n"
    "                        encrypted, solid, split_before, split_after (true or false).\n"
    "                        Errors still go to standard error.\n"
    "  --password-file FILE  password for archives with encrypted headers, from the first\n"
    "                        line of FILE (asked on the terminal when needed and not given)\n"
    "\n"
    "Exit codes: 0 ok, 1 warning (damaged entry header, unexpected end), 2 not an archive,\n"
    "3 broken header, 6 cannot open.\n";

namespace {
// Turns the outcome of ListArchive into a recorded exit code. kListed records nothing here, so the
// exit code afterwards is whatever Errors() already holds.
void ListOne(const char* archive, ListOptions& options) {
  switch (ListArchive(archive, options)) {
    case ListResult::kListed:
      break;
    case ListResult::kCannotOpen:
      Errors().RecordError(kExitOpen);
      break;
    case ListResult::kNotArchive:
      Errors().RecordError(kExitFatal);
      break;
  }
}
}  // namespace

int RunList(int argc, char** argv) {
  Password password;
  ListOptions options;
  bool help = false;
  const char* passwordFile = nullptr;
  // Builds one handler per style. -v and --json write the same field, so whichever of their
  // handlers runs last decides the style.
  auto style = [&options](ListStyle s) {
    return [&options, s](const char*, std::string&) {
      options.style = s;
      return true;
    };
  };
  const std::vector<OptionRow> table = {
      {'h', "help", OptionValue::kNone, SetFlag(help)},
      {0, "password-file", OptionValue::kRequired, SetText(passwordFile)},
      {'v', "verbose", OptionValue::kNone, style(ListStyle::kVerbose)},
      {0, "json", OptionValue::kNone, style(ListStyle::kJson)},
  };
  std::vector<const char*> archives;
  std::string error;
  // main passes argv from the command name on, so argv[0] here is "l" and is skipped; the rest go
  // to ParseOptions with the archives vector.
  if (!ParseOptions(table, argc - 1, argv + 1, archives, error))
    return ReportUsageError("l", kListUsage, error);
  // Checked before the password file is read and before the archive count, so --help succeeds even
  // with a missing FILE and no ARCHIVE.
  if (help) {
    std::fputs(kListUsage, stdout);
    return 0;
  }
  // The password lives on this stack frame, and options points at it for the whole listing.
  // Without the option, options.password keeps its default, and the usage text says the password
  // is then asked on the terminal when needed.
  if (passwordFile != nullptr) {
    if (!ReadPasswordFile(passwordFile, password)) return kExitUsage;
    options.password = &password;
  }
  int count = static_cast<int>(archives.size());
  // With no ARCHIVE the usage goes to standard error and the command returns kExitFatal, the same
  // code that ListOne records for a file that is not an archive.
  if (count == 0) {
    std::fputs(kListUsage, stderr);
    return kExitFatal;
  }
  bool json = options.style == ListStyle::kJson;
  if (!json) {
    for (int i = 0; i < count; ++i) {
      // A blank line separates the tables of consecutive archives; none is written before the
      // first.
      if (i > 0) std::fputc('\n', stdout);
      ListOne(archives[i], options);
    }
    // One exit code covers all archives: whatever Errors() accumulated while each one was listed.
    return Errors().exitCode;
  }
  // Standard output holds the array alone, closed whatever ends the listing: the lines the
  // reader writes on the way (the next volume's name) go to standard error.
  VopConsole().linesOnStderr = true;
  std::fputs("[", stdout);
  // If an exception ends the listing, the array is still closed and the exception is rethrown, so
  // main can still turn a ProcessExit into its exit code.
  try {
    for (int i = 0; i < count; ++i) ListOne(archives[i], options);
  } catch (...) {
    std::fputs("\n]\n", stdout);
    throw;
  }
  std::fputs("\n]\n", stdout);
  return Errors().exitCode;
}
