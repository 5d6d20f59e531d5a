/*
 * Turns the arguments of `vop a` into an AddOptions. A table of setters bound to the options, the
 * help flag and the current -C folder is passed to ParseOptions. Each operand is stored with the
 * folder that was current when it was parsed, so order on the command line matters. Afterwards the
 * --sfx stub is resolved and SOURCE_DATE_EPOCH is read. The operands are then split into ARCHIVE
 * and PATHs, and installers get their method and solid defaults unless the user chose.
 */
#include "tools/add_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "report/error_reporter.h"
#include "tools/option_parser.h"
#include "tools/sfx_stub.h"
#include "tools/vop_commands.h"

namespace {

// Printed for -h and for too few operands, and passed to ReportUsageError when parsing fails.
const char kAddHelp[] =
    "Usage: vop a [options] ARCHIVE PATH...\n"
    "Creates ARCHIVE from the files and folders given (folders recursively). Each PATH is\n"
    "stored under its own last name component, so `vop a arc.vop dir` stores dir\\...\n"
    "@LIST reads further PATHs from the file LIST, one per line (@- reads standard input).\n"
    "Files are streamed in blocks; ARCHIVE must be a regular file, as each header is\n"
    "completed after its data.\n\n"
    "options:\n"
    "  --method store|lz|ppm|auto  how file data is stored: auto (the default) chooses\n"
    "                        LZ or PPM for every 32 KiB of a file by trial-compressing it\n"
    "                        both ways, changing coder where that clearly pays\n"
    "  --order N             PPM model order 2..64 (default 12; above 16: 19, 22, .. 64)\n"
    "  --memory MB           PPM model memory 1..256 MiB (default 64; the extractor needs it)\n"
    "  --level N             compression level 1 (fastest) .. 5 (smallest), default 3\n"
    "  --solid               one compressed stream over all files (smaller for many files;\n"
    "                        the default for installers, --no-solid turns it off)\n"
    "  --filters auto|none   filter x86 code, sound and images before compressing where that\n"
    "                        pays (default: auto)\n"
    "  --comment FILE        store the text of FILE as the archive comment (the installer\n"
    "                        script of a self-extractor)\n"
    "  -C, --directory DIR   the PATHs after it are in DIR (relative to an -C before it, as\n"
    "                        with tar) and are stored without it: `vop a arc.vop -C app .`\n"
    "                        stores what app holds, dot files too. ARCHIVE is not moved\n"
    "  --exclude MASK        leave out files and folders that MASK selects (repeatable): a\n"
    "                        MASK without '/' is matched against names (\"*.o\"), one with '/'\n"
    "                        against paths as stored (\"dir/build\"); '*' and '?' as in vop x\n"
    "  --sfx [STUB|KIND]     join the archive to a self-extractor program: the result is an\n"
    "                        installer. KIND picks a stub installed next to vop: windows (the\n"
    "                        GUI installer kelvox-sfx.exe), windows-console, posix; without a\n"
    "                        value, the one for this system. STUB is a stub's path.\n"
    "                        Installers are unpacked by each of their users, so by default\n"
    "                        they are solid and use --method lz, the fastest to unpack\n"
    "  --password-file FILE  encrypt the file data with the password on the first line of FILE\n"
    "                        (without it, --encrypt / --encrypt-headers ask on the terminal)\n"
    "  --encrypt             encrypt, asking for the password on the terminal\n"
    "  --encrypt-headers     also encrypt the headers (names, sizes) after the main header\n"
    "  --volume SIZE         split the archive into volumes of at most SIZE bytes (suffix k, m\n"
    "                        or g for KiB, MiB, GiB): ARCHIVE.part1.vop, .part2.vop ...; with\n"
    "                        --sfx the first is the installer (its stub not counted in SIZE)\n"
    "  --old-names           name the volumes ARCHIVE, ARCHIVE.v00, .v01 ... instead\n"
    "  --messages FILE       translate the installer: FILE is a translation template filled\n"
    "                        in (vop messages writes one)\n"
    "  --codepage N          the Windows ANSI code page of the translation's language\n"
    "                        (default 1252; 874, 1250 to 1258, 932, 936, 949, 950)\n"
    "  --icon FILE.ico       the Windows installer's icon (all images of FILE)\n"
    "  --image FILE.bmp      the picture at the side of its dialogs (the stub's picture size)\n"
    "  --version-info KEY=VALUE  its version information (repeatable): ProductName,\n"
    "                        ProductVersion, FileVersion, CompanyName, FileDescription,\n"
    "                        LegalCopyright, OriginalFilename, Comments, Language (0x0409)\n"
    "  --execution-level LEVEL  asInvoker (the default), highestAvailable or\n"
    "                        requireAdministrator\n"
    "  --no-follow           skip symbolic links met inside folders (by default what they\n"
    "                        point to is stored; links named on the command line are followed)\n"
    "  --strict              fail on anything left out (see below), removing the archive\n"
    "  -j, --jobs N          compress on N threads (default: one per core, at most 8); the\n"
    "                        archive is the same for every N. Solid and encrypted archives\n"
    "                        use one\n"
    "  -q, --quiet           no per-file lines and no progress line\n\n"
    "The install script (the archive comment of an installer) can be written from options,\n"
    "after a --comment text if both are given; `vop l -v` shows the result:\n"
    "  --title TEXT          the installer window's title\n"
    "  --text FILE           the text shown in the start window (plain text or HTML)\n"
    "  --license FILE        a licence the user has to accept\n"
    "  --path DIR            the destination: .\\sub below the current folder, \\dir or C:\\dir\n"
    "                        absolute, anything else below the Program Files folder\n"
    "  --save-path           remember the chosen destination for the next run\n"
    "  --presetup CMD        run CMD before extracting and wait for it (repeatable)\n"
    "  --setup CMD           run CMD after extracting (repeatable)\n"
    "  --silent N            0 ask, 1 no window at all, 2-9 start without asking\n"
    "  --overwrite N         existing files: 0 ask, 1 replace, 2 keep\n"
    "  --temp-mode           extract into a temporary folder, removed at the end\n"
    "  --shortcut FIELDS     a shortcut: WHERE,TARGET,FOLDER,DESCRIPTION,NAME,ICON with WHERE\n"
    "                        D desktop, P programs menu, S start menu, T start-up (repeatable)\n"
    "Lines of --text and --license files that an installer could read as commands (any\n"
    "line holding '=' or starting with '{' or '}', short lines that spell a command name)\n"
    "are indented by a blank, so they stay text.\n\n"
    "Only files and folders are stored. Pipes, sockets, devices, links that lead nowhere,\n"
    "links back into a folder being stored and names holding '\\' (possible on POSIX; an\n"
    "archive takes '\\' as a folder separator) are skipped, and files or folders that cannot be\n"
    "read are left out, each with a line; the archive is still made and the exit code is 1\n"
    "(warning). With --strict the first of these ends vop with an error and no archive.\n"
    "A file that changes size while it is read is stored as read, with a warning.\n"
    "On POSIX systems entries keep the file's mode (permission bits); on Windows its\n"
    "attributes.\n";

// "100", "64k", "2m", "1g": bytes, KiB, MiB, GiB; 0 for anything else.
uint64_t ParseVolumeSize(const char* text) {
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 10);
  // strtoull accepts a leading minus and wraps it, so a text starting with '-' is refused here. A
  // text with no digits is refused as well.
  if (end == text || text[0] == '-') return 0;
  int shift = 0;
  if (*end == 'k' || *end == 'K') shift = 10;
  else if (*end == 'm' || *end == 'M') shift = 20;
  else if (*end == 'g' || *end == 'G') shift = 30;
  if (shift != 0) ++end;
  // The value must survive the shift: with 'g' (shift 30) any n above 2^34 - 1 is refused. For
  // example "64k" gives 64 << 10 = 65536, and "64x" gives 0 because of the trailing 'x'.
  if (*end != 0 || n > (~0ULL >> shift)) return 0;
  return static_cast<uint64_t>(n) << shift;
}

// A whole decimal number from low to high; false for anything else.
bool ReadNumber(const char* text, long low, long high, int& out) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  // An empty text or trailing characters such as "12x" fail. A strtol overflow saturates to
  // LONG_MIN or LONG_MAX, which fails the range test for every range used here.
  if (end == text || *end != 0 || n < low || n > high) return false;
  out = static_cast<int>(n);
  return true;
}

// A setter for a number option; message is the error for a value out of range.
OptionSetter Number(int& out, long low, long high, const char* message) {
  // The setter keeps a reference to out, so the int must outlive the setter. message is stored as
  // a pointer, which the string literals passed here satisfy.
  return [&out, low, high, message](const char* value, std::string& error) {
    if (ReadNumber(value, low, high, out)) return true;
    error = message;
    return false;
  };
}

// Where the PATHs after -C DIR are: DIR, relative to the folder of an -C before it (as tar).
std::string FolderAfter(const std::string& folder, const char* dir) {
  // An absolute or drive-letter DIR, or one with no earlier -C, stands alone. Otherwise it is
  // joined to the earlier folder: "-C a -C b" gives "a/b", while "-C a -C /x" gives "/x".
  if (folder.empty() || IsPathSeparator(dir[0]) || IsDriveLetterPath(dir)) return dir;
  return folder + "/" + dir;
}

// Every setter refers to o, help or folder by reference, so the table must only be used while the
// caller's variables live, as in ReadAddOptions.
std::vector<OptionRow> AddOptionTable(AddOptions& o, bool& help, std::string& folder) {
  std::vector<OptionRow> table = {
      {'h', "help", OptionValue::kNone, SetFlag(help)},
      {'C', "directory", OptionValue::kRequired,
       [&folder](const char* dir, std::string& error) {
         if (dir[0] == 0) error = "-C needs a folder";
         folder = FolderAfter(folder, dir);
         // Returns false, which stops parsing, when the -C value is empty.
         return error.empty();
       }},
      {0, "method", OptionValue::kRequired,
       [&o](const char* m, std::string& error) {
         // Set before the name is checked, so any --method counts as chosen and the installer
         // default in ReadAddOptions leaves it alone.
         o.methodGiven = true;
         if (std::strcmp(m, "store") == 0) o.method = PackMethod::kStore;
         else if (std::strcmp(m, "lz") == 0) o.method = PackMethod::kLz;
         else if (std::strcmp(m, "ppm") == 0) o.method = PackMethod::kPpm;
         else if (std::strcmp(m, "auto") == 0) o.method = PackMethod::kAuto;
         else error = std::string("unknown method ") + m + " (store, lz, ppm or auto)";
         return error.empty();
       }},
      {0, "order", OptionValue::kRequired, Number(o.ppmOrder, 2, 64, "the order is 2 to 64")},
      {0, "memory", OptionValue::kRequired,
       Number(o.ppmMemory, 1, 256, "the memory is 1 to 256 MiB")},
      {0, "level", OptionValue::kRequired, Number(o.level, 1, 5, "the level is 1 to 5")},
      {0, "filters", OptionValue::kRequired,
       [&o](const char* f, std::string& error) {
         if (std::strcmp(f, "auto") == 0) o.filters = FilterMode::kAuto;
         else if (std::strcmp(f, "none") == 0) o.filters = FilterMode::kNone;
         else error = std::string("unknown filter choice ") + f + " (auto or none)";
         return error.empty();
       }},
      {0, "solid", OptionValue::kNone,
       [&o](const char*, std::string&) { return o.solid = o.solidGiven = true; }},
      {0, "no-solid", OptionValue::kNone,
       [&o](const char*, std::string&) {
         o.solid = false;
         // solidGiven is also set for --no-solid, so an installer keeps a non-solid choice instead
         // of getting the solid default.
         return o.solidGiven = true;
       }},
      {0, "comment", OptionValue::kRequired, SetText(o.commentFile)},
      // The stub is optional: "--sfx=V" always names it; "--sfx V" when V is a kind, or when
      // ARCHIVE and a PATH still follow without V (else V is the archive's name).
      {0, "sfx", OptionValue::kOptional,
       [&o](const char* stub, std::string&) {
         o.sfx = true;
         // A missing value becomes an empty stub, which FindSfxStub takes as this system's default
         // kind.
         o.stub = stub != nullptr ? stub : "";
         return true;
       },
       [](const char* next, size_t otherOperands) {
         // Decides whether a separate word after --sfx is its value. It is when the word is a stub
         // kind, or when ARCHIVE and a PATH still remain without it; otherwise the word stays an
         // operand.
         return IsStubKind(next) || otherOperands >= 2;
       }},
      {0, "exclude", OptionValue::kRequired,
       [&o](const char* mask, std::string&) {
         o.excludes.push_back(mask);
         return true;
       }},
      {0, "password-file", OptionValue::kRequired,
       [&o](const char* file, std::string&) {
         o.passwordFile = file;
         // A password file implies encryption.
         return o.encrypt = true;
       }},
      {0, "encrypt", OptionValue::kNone, SetFlag(o.encrypt)},
      {0, "encrypt-headers", OptionValue::kNone,
       [&o](const char*, std::string&) { return o.encryptHeaders = o.encrypt = true; }},
      {0, "volume", OptionValue::kRequired,
       [&o](const char* v, std::string& error) {
         o.volumeSize = ParseVolumeSize(v);
         if (o.volumeSize == 0)
           error = std::string("bad volume size ") + v + " (a number of bytes, k, m or g after it)";
         // Zero marks a bad size, so "--volume 0" is refused like a malformed value.
         return o.volumeSize != 0;
       }},
      {0, "messages", OptionValue::kRequired, SetText(o.messagesFile)},
      {0, "codepage", OptionValue::kRequired,
       [&o](const char* n, std::string&) {
         o.codePage = std::atoi(n);
         return true;
       }},
      {0, "icon", OptionValue::kRequired, SetString(o.branding.icon)},
      {0, "image", OptionValue::kRequired, SetString(o.branding.image)},
      {0, "version-info", OptionValue::kRequired,
       [&o](const char* pair, std::string&) {
         o.branding.versionInfo.push_back(pair);
         return true;
       }},
      {0, "execution-level", OptionValue::kRequired, SetString(o.branding.executionLevel)},
      {0, "old-names", OptionValue::kNone, SetFlag(o.oldNames)},
      {0, "no-follow", OptionValue::kNone,
       [&o](const char*, std::string&) {
         o.followLinks = false;
         return true;
       }},
      {0, "strict", OptionValue::kNone, SetFlag(o.strict)},
      {'j', "jobs", OptionValue::kRequired,
       Number(o.jobs, 1, 256, "-j, --jobs takes a number of threads from 1 to 256")},
      {'q', "quiet", OptionValue::kNone, SetFlag(o.quiet)},
  };
  // The install script's options (--title, --setup ...), written into the archive comment.
  for (const ScriptOptionName& s : ScriptOptionNames()) {
    std::string name = s.name;
    // s.name + 2 skips the first two characters of the name (the dashes of "--title"), and the
    // lambda keeps its own copy of the full name for SetScriptOption.
    table.push_back({0, s.name + 2, s.takesValue ? OptionValue::kRequired : OptionValue::kNone,
                     [&o, name](const char* value, std::string& error) {
                       return SetScriptOption(o.script, name, value, error);
                     }});
  }
  return table;
}

// The stub of --sfx: a kind's stub next to vop (the system's own without a value), or a file.
bool FindSfxStub(AddOptions& o, int& exitCode) {
  // An empty stub or a kind name is looked up next to vop. FindStub writes the stub's path into
  // o.stub.
  if (o.stub.empty() || IsStubKind(o.stub)) {
    std::string kind = o.stub.empty() ? DefaultStubKind() : o.stub;
    std::string error;
    if (FindStub(kind, o.stub, error)) return true;
    std::fprintf(stderr, "vop: %s\n", error.c_str());
    exitCode = kExitOpen;
    return false;
  }
  if (FileExists(o.stub.c_str())) return true;
  // A value that is no existing file is reported as an unknown kind (usage error) when it has no
  // '/', '\\' or '.'. Otherwise it is reported as a missing path (open error): "windos" is a usage
  // error, "stubs/x.exe" an open error.
  if (std::strpbrk(o.stub.c_str(), "/\\.") == nullptr) {
    std::fprintf(stderr, "vop: unknown installer kind %s (windows, windows-console or posix)\n",
                 o.stub.c_str());
    exitCode = kExitUsage;
  } else {
    std::fprintf(stderr, "vop: cannot find the stub %s\n", o.stub.c_str());
    exitCode = kExitOpen;
  }
  return false;
}

// SOURCE_DATE_EPOCH (decimal seconds since 1970, UTC) as a FILETIME; unset or empty: 0. False
// with a message for anything else, as a build that asked for fixed times must not get others.
bool ReadSourceDateEpoch(uint64_t& fileTime) {
  char text[64];
  fileTime = 0;
  bool set = GetEnvironmentValue("SOURCE_DATE_EPOCH", text, sizeof text);
  if (!set || text[0] == 0) return true;
  const uint64_t kLatestSeconds = 253402300799;  // 9999-12-31 23:59:59, the latest a time holds
  uint64_t seconds = 0;
  for (const char* p = text; *p != 0; ++p) {
    // Any character other than a digit, including a sign or a blank, forces the error. Once
    // seconds passes kLatestSeconds the loop stops before multiplying again, so seconds cannot
    // overflow.
    if (*p < '0' || *p > '9' || seconds > kLatestSeconds) {
      seconds = kLatestSeconds + 1;
      break;
    }
    seconds = seconds * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (seconds > kLatestSeconds) {
    std::fprintf(stderr, "vop: SOURCE_DATE_EPOCH is %s, not a number of seconds since 1970\n",
                 text);
    return false;
  }
  const uint64_t kUnixEpochAsFileTime = 116444736000000000;  // 1970-01-01 in 100 ns from 1601
  // FILETIME counts 100 ns units, so SOURCE_DATE_EPOCH=1 gives 116444736010000000. At
  // kLatestSeconds the sum is about 2.65e18, within uint64.
  fileTime = kUnixEpochAsFileTime + seconds * 10000000;
  return true;
}

}  // namespace

bool ReadAddOptions(int argc, char** argv, AddOptions& o, int& exitCode) {
  bool help = false;
  std::string folder;  // of the operands read so far
  std::vector<PathArgument> operands;
  auto operand = [&](const char* text) { operands.push_back({folder, text}); };
  std::string error;
  // Parsing starts past argv[0]. Every operand goes through operand, which stores it with the
  // folder set by the latest -C.
  if (!ParseOptions(AddOptionTable(o, help, folder), argc - 1, argv + 1, operand, error)) {
    exitCode = ReportUsageError("a", kAddHelp, error);
    return false;
  }
  if (help) {
    std::fputs(kAddHelp, stdout);
    exitCode = 0;
    // False with exit code 0 tells the caller to stop without an error after the help.
    return false;
  }
  // The stub is checked before the operand count, so a bad stub kind is reported even when
  // operands are missing.
  if (o.sfx && !FindSfxStub(o, exitCode)) return false;
  if (!ReadSourceDateEpoch(o.latestTime)) {
    exitCode = kExitUsage;
    return false;
  }
  // ARCHIVE and at least one PATH are needed. Otherwise the help goes to stdout with a usage exit
  // code.
  if (operands.size() < 2) {
    std::fputs(kAddHelp, stdout);
    exitCode = kExitUsage;
    return false;
  }
  // ARCHIVE is where it is typed, whatever -C came before it (tar's -f does the same).
  o.archive = operands[0].path;
  // Each PATH keeps the folder of the -C before it, resolved later against that folder.
  o.paths.assign(operands.begin() + 1, operands.end());
  // An installer is unpacked by every one of its users, and all of it: one LZ stream over
  // all files is both smaller than separate entries and the fastest to unpack.
  if (o.sfx) {
    // Applied only where the user gave no --method or --solid/--no-solid.
    if (!o.methodGiven) o.method = PackMethod::kLz;
    if (!o.solidGiven) o.solid = true;
  }
  return true;
}
