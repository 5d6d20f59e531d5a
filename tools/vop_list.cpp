// vop l: lists the contents of archives and self-extractors.
#include <cstdio>
#include <cstring>

#include "crypt/secure_wipe.h"
#include "report/error_reporter.h"
#include "tools/archive_listing.h"
#include "tools/password_file.h"
#include "tools/vop_commands.h"

static const char kListUsage[] =
    "Usage: vop l [--password-file FILE] ARCHIVE...\n"
    "\n"
    "Lists every entry of an archive, or of the archive joined to a self-extractor:\n"
    "unpacked and packed size, method, unpack version, attributes, modification time,\n"
    "CRC-32, host system, flags (dir, encrypted, solid, split-before, split-after,\n"
    "old-version, unicode, salt) and name. Sub-blocks are shown as <CMT>, <ACL>,\n"
    "<STM name>, <RR>, <AV>; other blocks by their type. A set of volumes is listed\n"
    "from its first volume on, one volume after another.\n"
    "\n"
    "  --password-file FILE  password for archives with encrypted headers, from the first\n"
    "                        line of FILE (asked on the terminal when needed and not given)\n"
    "\n"
    "Exit codes: 0 ok, 1 warning (damaged entry header, unexpected end), 2 not an archive,\n"
    "3 broken header, 6 cannot open.\n";

int RunList(int argc, char** argv) {
  Password password;
  bool havePassword = false;
  int listed = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kListUsage, stdout);
      return 0;
    }
    if (std::strcmp(arg, "--password-file") == 0 && i + 1 < argc) {
      if (!ReadPasswordFile(argv[++i], password)) return ExitUsage;
      havePassword = true;
      continue;
    }
    if (listed > 0) std::fputc('\n', stdout);
    ++listed;
    switch (ListArchive(arg, havePassword ? &password : nullptr)) {
      case ListResult::kListed:
        break;
      case ListResult::kCannotOpen:
        Errors().RecordError(ExitOpen);
        break;
      case ListResult::kNotArchive:
        Errors().RecordError(ExitFatal);
        break;
    }
  }
  if (listed == 0) {
    std::fputs(kListUsage, stderr);
    return ExitFatal;
  }
  return Errors().exitCode;
}
