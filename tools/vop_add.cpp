// vop a: creates an archive from files and folders (recursively, with times, attributes and
// Unicode names), optionally compressed, solid, encrypted, with a comment, and optionally
// joined to a self-extractor stub to make an installer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/format.h"
#include "crypt/secure_wipe.h"
#include "pack/archive_output.h"
#include "pack/archive_writer.h"
#include "pack/entry_packer.h"
#include "pack/file_entry.h"
#include "pack/ppm_encoder.h"
#include "pack/volume_set.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "report/error_reporter.h"
#include "driver/console_ui.h"
#include "tools/add_ahead.h"
#include "tools/install_script.h"
#include "tools/installer_messages.h"
#include "tools/password_file.h"
#include "tools/sfx_stub.h"
#include "tools/source_tree.h"
#include "tools/vop_commands.h"

namespace {

struct AddOptions {
  PackMethod method = PackMethod::kAuto;
  int level = 3;
  int ppmOrder = PpmEncoder::kDefaultOrder;
  int ppmMemory = PpmEncoder::kDefaultMemory;  // MiB
  bool solid = false;
  // Whether --method / --solid / --no-solid were given: installers have their own defaults.
  bool methodGiven = false;
  bool solidGiven = false;
  const char* commentFile = nullptr;
  std::string stub;  // a path, or a kind of stub next to vop (sfx_stub.h)
  bool sfx = false;
  const char* passwordFile = nullptr;
  bool encryptHeaders = false;
  bool quiet = false;
  bool followLinks = true;
  int jobs = 0;  // 0: one per core
  bool strict = false;
  FilterMode filters = FilterMode::kAuto;
  std::vector<std::string> excludes;
  ScriptOptions script;
  uint64_t volumeSize = 0;  // 0: one file
  bool oldNames = false;
  const char* messagesFile = nullptr;  // a filled translation template (vop messages)
  int codePage = 1252;
};

void PrintUsage() {
  std::printf(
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
      "                        (default 1252; 874, 1250 to 1258)\n"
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
      "attributes.\n");
}

// The extended-time field of the modification time: the odd second and the 100-ns remainder
// that the DOS time cannot hold.
ExtendedTime PreciseModification(const TimeValue& t) {
  ExtendedTime e;
  e.present = true;
  e.addSecond = (t.second & 1) != 0;
  e.remainder = t.remainder;
  e.precision = 3;
  return e;
}

bool ReadCommentFile(const char* path, std::string& text) {
  ByteVector bytes;
  if (!ReadWholeFile(path, bytes)) {
    std::fprintf(stderr, "vop: cannot read the comment file %s\n", path);
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// Asks twice on the terminal, without echo, until both answers agree.
bool AskNewPassword(Password& password) {
  if (!StdinIsTerminal()) {
    std::fprintf(stderr, "vop: no terminal to ask for a password; use --password-file\n");
    return false;
  }
  Password again;
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool ok = ReadTerminalLine("Enter password: ", password.Buffer(), Password::kSize, false) &&
              !password.IsEmpty() &&
              ReadTerminalLine("Reenter password: ", again.Buffer(), Password::kSize, false);
    bool same = ok && std::strcmp(password.Text(), again.Text()) == 0;
    again.Clear();
    if (same) return true;
    password.Clear();
    std::fprintf(stderr, ok ? "The passwords differ.\n" : "No password given.\n");
    if (!ok) return false;
  }
  return false;
}

// Reads paths, one per line, from a file ("-": standard input). Blank lines are skipped; a
// line's CR is dropped, so lists written on Windows read the same.
bool ReadPathList(const char* listPath, std::vector<std::string>& paths) {
  std::FILE* f = std::strcmp(listPath, "-") == 0 ? stdin : std::fopen(listPath, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "vop: cannot read the list of paths %s\n", listPath);
    return false;
  }
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF || !line.empty()) {
    if (c != EOF && c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
    line.clear();
    if (c == EOF) break;
  }
  bool failed = std::ferror(f) != 0;
  if (f != stdin) std::fclose(f);
  if (failed) std::fprintf(stderr, "vop: cannot read the list of paths %s\n", listPath);
  return !failed;
}

// The progress line of vop a: bytes read of all the files to store.
class AddProgress : public ReadProgress {
 public:
  AddProgress(ConsoleInterface& ui, uint64_t total) : ui_(ui) { ui_.SetProgressTotal(total); }
  void StartFile() { before_ = done_; }
  void BytesRead(uint64_t done) override {
    done_ = before_ + done;
    ui_.ShowBytesDone(done_);
  }

 private:
  ConsoleInterface& ui_;
  uint64_t before_ = 0;
  uint64_t done_ = 0;
};

// "100", "64k", "2m", "1g": bytes, KiB, MiB, GiB; 0 for anything else.
uint64_t ParseVolumeSize(const char* text) {
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (end == text || text[0] == '-') return 0;
  int shift = 0;
  if (*end == 'k' || *end == 'K') shift = 10;
  else if (*end == 'm' || *end == 'M') shift = 20;
  else if (*end == 'g' || *end == 'G') shift = 30;
  if (shift != 0) ++end;
  if (*end != 0 || n > (~0ULL >> shift)) return 0;
  return static_cast<uint64_t>(n) << shift;
}

}  // namespace

int RunAdd(int argc, char** argv) {
  --argc;
  ++argv;
  AddOptions opt;
  bool encrypt = false;
  bool scriptValue = false;
  int sfxValueIndex = -1;
  std::vector<const char*> positional;
  std::vector<int> positionalIndex;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vop: %s needs a value (see vop a --help)\n", name);
        std::exit(ExitUsage);
      }
      return argv[++i];
    };
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      PrintUsage();
      return 0;
    } else if (std::strcmp(a, "--method") == 0) {
      const char* m = value(a);
      opt.methodGiven = true;
      if (std::strcmp(m, "store") == 0) opt.method = PackMethod::kStore;
      else if (std::strcmp(m, "lz") == 0) opt.method = PackMethod::kLz;
      else if (std::strcmp(m, "ppm") == 0) opt.method = PackMethod::kPpm;
      else if (std::strcmp(m, "auto") == 0) opt.method = PackMethod::kAuto;
      else {
        std::fprintf(stderr, "vop: unknown method %s (store, lz, ppm or auto)\n", m);
        return ExitUsage;
      }
    } else if (std::strcmp(a, "--order") == 0) {
      opt.ppmOrder = std::atoi(value(a));
      if (opt.ppmOrder < 2 || opt.ppmOrder > 64) {
        std::fprintf(stderr, "vop: the order is 2 to 64\n");
        return ExitUsage;
      }
    } else if (std::strcmp(a, "--memory") == 0) {
      opt.ppmMemory = std::atoi(value(a));
      if (opt.ppmMemory < 1 || opt.ppmMemory > 256) {
        std::fprintf(stderr, "vop: the memory is 1 to 256 MiB\n");
        return ExitUsage;
      }
    } else if (std::strcmp(a, "--level") == 0) {
      opt.level = std::atoi(value(a));
      if (opt.level < 1 || opt.level > 5) {
        std::fprintf(stderr, "vop: the level is 1 to 5\n");
        return ExitUsage;
      }
    } else if (std::strcmp(a, "--filters") == 0) {
      const char* f = value(a);
      if (std::strcmp(f, "auto") == 0) opt.filters = FilterMode::kAuto;
      else if (std::strcmp(f, "none") == 0) opt.filters = FilterMode::kNone;
      else {
        std::fprintf(stderr, "vop: unknown filter choice %s (auto or none)\n", f);
        return ExitUsage;
      }
    } else if (std::strcmp(a, "--solid") == 0 || std::strcmp(a, "--no-solid") == 0) {
      opt.solid = a[2] == 's';
      opt.solidGiven = true;
    } else if (std::strcmp(a, "--comment") == 0) {
      opt.commentFile = value(a);
    } else if (std::strcmp(a, "--sfx") == 0) {
      opt.sfx = true;
      // The value is optional: taken when it is a kind or an existing file and two
      // positional arguments (the archive and a path) remain after it.
      if (i + 1 < argc && argv[i + 1][0] != '-') sfxValueIndex = i + 1;
    } else if (std::strncmp(a, "--sfx=", 6) == 0) {
      opt.sfx = true;
      opt.stub = a + 6;
    } else if (std::strcmp(a, "--exclude") == 0) {
      opt.excludes.push_back(value(a));
    } else if (IsScriptOption(a, &scriptValue)) {
      std::string error;
      if (!SetScriptOption(opt.script, a, scriptValue ? value(a) : nullptr, error)) {
        std::fprintf(stderr, "vop: %s\n", error.c_str());
        return ExitUsage;
      }
    } else if (std::strcmp(a, "--password-file") == 0) {
      opt.passwordFile = value(a);
      encrypt = true;
    } else if (std::strcmp(a, "--encrypt") == 0) {
      encrypt = true;
    } else if (std::strcmp(a, "--encrypt-headers") == 0) {
      opt.encryptHeaders = true;
      encrypt = true;
    } else if (std::strcmp(a, "--volume") == 0) {
      const char* v = value(a);
      opt.volumeSize = ParseVolumeSize(v);
      if (opt.volumeSize == 0) {
        std::fprintf(stderr, "vop: bad volume size %s (a number of bytes, k, m or g after it)\n", v);
        return ExitUsage;
      }
    } else if (std::strcmp(a, "--messages") == 0) {
      opt.messagesFile = value(a);
    } else if (std::strcmp(a, "--codepage") == 0) {
      opt.codePage = std::atoi(value(a));
    } else if (std::strcmp(a, "--old-names") == 0) {
      opt.oldNames = true;
    } else if (std::strcmp(a, "--no-follow") == 0) {
      opt.followLinks = false;
    } else if (std::strcmp(a, "--strict") == 0) {
      opt.strict = true;
    } else if (std::strcmp(a, "-j") == 0 || std::strcmp(a, "--jobs") == 0) {
      const char* n = value(a);
      char* end = nullptr;
      long jobs = std::strtol(n, &end, 10);
      if (end == n || *end != 0 || jobs < 1 || jobs > 256) {
        std::fprintf(stderr, "vop: %s takes a number of threads from 1 to 256\n", a);
        return ExitUsage;
      }
      opt.jobs = static_cast<int>(jobs);
    } else if (std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0) {
      opt.quiet = true;
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(stderr, "vop: unknown option %s (see vop a --help)\n", a);
      return ExitUsage;
    } else if (i == sfxValueIndex) {
      continue;  // decided below
    } else {
      positional.push_back(a);
      positionalIndex.push_back(i);
    }
  }
  if (sfxValueIndex >= 0) {
    const char* v = argv[sfxValueIndex];
    if (IsStubKind(v) || (FileExists(v) && positional.size() >= 2)) {
      opt.stub = v;
    } else if (positional.size() >= 2 && std::strpbrk(v, "/\\.") == nullptr) {
      std::fprintf(stderr, "vop: unknown installer kind %s (windows, windows-console or posix)\n",
                   v);
      return ExitUsage;
    } else if (positional.size() >= 2) {
      std::fprintf(stderr, "vop: cannot find the stub %s\n", v);
      return kExitOpen;
    } else {
      // Not a value of --sfx: the archive's name.
      size_t at = 0;
      while (at < positionalIndex.size() && positionalIndex[at] < sfxValueIndex) ++at;
      positional.insert(positional.begin() + at, v);
    }
  }
  if (opt.sfx && (opt.stub.empty() || IsStubKind(opt.stub))) {
    std::string kind = opt.stub.empty() ? DefaultStubKind() : opt.stub;
    std::string error;
    if (!FindStub(kind, opt.stub, error)) {
      std::fprintf(stderr, "vop: %s\n", error.c_str());
      return kExitOpen;
    }
  }
  if (positional.size() < 2) {
    PrintUsage();
    return ExitUsage;
  }
  // An installer is unpacked by every one of its users, and all of it: one LZ stream over
  // all files is both smaller than separate entries and the fastest to unpack.
  if (opt.sfx) {
    if (!opt.methodGiven) opt.method = PackMethod::kLz;
    if (!opt.solidGiven) opt.solid = true;
  }
  // With volumes, the first volume's name.
  std::string firstVolume =
      FirstVolumeName(positional[0], opt.volumeSize != 0 && !opt.oldNames, opt.sfx);
  const char* archivePath = firstVolume.c_str();

  SourceTree tree(opt.followLinks);
  for (const std::string& mask : opt.excludes) {
    if (!tree.Exclude(mask.c_str())) {
      std::fprintf(stderr,
                   "vop: --exclude %s can never match: masks are names or paths as stored, "
                   "without a leading '/' or drive\n",
                   mask.c_str());
      return ExitUsage;
    }
  }
  std::vector<std::string> paths;
  for (size_t i = 1; i < positional.size(); ++i) {
    if (positional[i][0] == '@' && positional[i][1] != 0) {
      if (!ReadPathList(positional[i] + 1, paths)) return kExitOpen;
    } else {
      paths.push_back(positional[i]);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "vop: no paths to store\n");
    return ExitUsage;
  }
  for (const std::string& path : paths)
    if (!tree.Add(path.c_str())) return kExitOpen;
  if (opt.strict && tree.Warnings() > 0) {
    std::fprintf(stderr, "vop: nothing written (--strict)\n");
    return kExitFatal;
  }
  // The archive never stores itself, should it be written inside a folder being stored.
  char archiveFull[kNameUnits];
  MakeFullName(archivePath, archiveFull);
  std::vector<Source> sources;
  for (const Source& s : tree.Sources()) {
    char full[kNameUnits];
    MakeFullName(s.path.narrow.c_str(), full);
    if (std::strcmp(full, archiveFull) != 0) sources.push_back(s);
  }
  int warnings = tree.Warnings();

  Password password;
  if (encrypt) {
    bool ok = opt.passwordFile != nullptr ? ReadPasswordFile(opt.passwordFile, password)
                                          : AskNewPassword(password);
    if (!ok) return ExitUsage;
  }

  EntryPacker packer(opt.method, opt.level, opt.solid, password.Text());
  packer.SetFilterMode(opt.filters);
  packer.SetPpmOptions(opt.ppmOrder, opt.ppmMemory);
  password.Clear();
  FilterUse filtersUsed;
  ByteVector stub;
  if (opt.sfx && !ReadWholeFile(opt.stub.c_str(), stub)) {
    std::fprintf(stderr, "vop: cannot read the self-extractor stub %s\n", opt.stub.c_str());
    return kExitOpen;
  }
  std::string messages;
  if (opt.messagesFile != nullptr) {
    if (!opt.sfx) {
      std::fprintf(stderr, "vop: --messages translates an installer; it needs --sfx\n");
      return ExitUsage;
    }
    if (!MakeMessageBlock(opt.messagesFile, opt.codePage, messages)) return ExitUsage;
  }
  std::string comment;
  if (opt.commentFile != nullptr && !ReadCommentFile(opt.commentFile, comment)) return kExitOpen;
  if (opt.script.Any()) {
    std::string error;
    if (!AppendScript(opt.script, comment, error)) {
      std::fprintf(stderr, "vop: %s\n", error.c_str());
      return kExitOpen;
    }
  }

  // Created here, the archive is deleted on every way out but the last (the fatal path of a
  // failed write or read, Ctrl+C, or a return below), so no half-written archive stays.
  VolumeSet volumes(archivePath, !opt.oldNames);
  if (!volumes.CreateFirst()) {
    std::fprintf(stderr, "vop: cannot create %s\n", archivePath);
    return kExitCreate;
  }
  File& archive = volumes.Current();
  // Each header is completed after its data, so the archive has to be a file that can seek.
  if (archive.IsDevice()) {
    volumes.Release();  // a device or a pipe is never deleted
    std::fprintf(stderr,
                 "vop: %s is not a regular file; the archive is written in place and needs a "
                 "file it can seek in\n",
                 archivePath);
    return kExitCreate;
  }
  if (!stub.empty()) archive.Write(stub.data(), static_cast<int>(stub.size()));
  // The translated texts sit between the program and the archive, where the installer looks.
  if (!messages.empty()) archive.Write(messages.data(), static_cast<int>(messages.size()));
  std::unique_ptr<ArchiveOutput> output(opt.volumeSize != 0
                                            ? new ArchiveOutput(volumes, opt.volumeSize)
                                            : new ArchiveOutput(archive));
  ArchiveOutput& out = *output;
  MainSpec main;
  if (opt.solid && opt.method != PackMethod::kStore) main.flags |= kMainSolid;
  if (opt.encryptHeaders) {
    main.flags |= kMainEncryptedHeaders | kMainCryptVersion;
    main.cryptVersion = 36;
    out.SetHeaderEncryptor(packer.HeaderEncryptorFor(36));
    out.SetFreshHeaderSalts(true);
  }
  out.AddMainHeader(main);
  if (opt.commentFile != nullptr || opt.script.Any()) out.AddComment(comment);

  uint64_t totalBytes = 0;
  for (const Source& s : sources) totalBytes += s.size;
  ConsoleInterface& ui = VopConsole();
  ui.quiet = opt.quiet;
  AddProgress progress(ui, totalBytes);
  // Entries are independent of each other unless solid; encrypted ones share the key cache.
  // By default one per core, at most 8: each worker holds an encoder's tables and a PPM heap.
  int jobs = opt.jobs > 0 ? opt.jobs
                          : std::min(8, static_cast<int>(std::thread::hardware_concurrency()));
  std::unique_ptr<AddAhead> ahead;
  if (jobs > 1 && !opt.solid && !encrypt && opt.method != PackMethod::kStore) {
    PackMethod method = opt.method;
    int level = opt.level;
    FilterMode filters = opt.filters;
    int order = opt.ppmOrder, memory = opt.ppmMemory;
    ahead.reset(new AddAhead(sources, jobs, [=] {
      std::unique_ptr<EntryPacker> p(new EntryPacker(method, level, false, ""));
      p->SetFilterMode(filters);
      p->SetPpmOptions(order, memory);
      return p;
    }));
  }
  for (size_t index = 0; index < sources.size(); ++index) {
    const Source& s = sources[index];
    if (ahead) ahead->Fill(index + 1);
    EntrySpec e;
    char oem[kNameUnits];
    AnsiToOem(s.archived.narrow.c_str(), oem);
    e.name = oem;
    if (!IsPrintableAsciiW(s.archived.wide.c_str())) {
      e.wideName = s.archived.wide;
      e.wideForm = WideNameForm::kCompact;
    }
    e.dosTime = s.modified.AsDosTime();
    e.times[0] = PreciseModification(s.modified);
    e.attributes = s.attributes;
    if (s.mode != 0) {
      e.hostSystem = kHostPosix;
      e.attributes = s.mode;
    }
    if (s.isFolder) {
      e.flags = kFileDirectory;
      e.versionNeeded = 20;
      out.AddEntry(e);
      if (!opt.quiet)
        ui.LogLine(("Adding " + ShownName(s.archived.narrow) + kShownSeparator).c_str());
      continue;
    }
    if (ahead && ahead->State(index).taken) {
      if (!opt.quiet) ui.LogLine(("Adding " + ShownName(s.archived.narrow)).c_str());
      const AddAhead::Read& read = ahead->State(index);
      PackedEntry packed = ahead->Take(index);
      out.AddEntry(CompletedEntry(e, packed), packed.data.data(), packed.data.size());
      filtersUsed.Add(packed.filters);
      progress.StartFile();
      progress.BytesRead(packed.unpackedSize);
      if (packed.unpackedSize != static_cast<uint64_t>(read.lengthAtOpen) ||
          read.lengthAfter != read.lengthAtOpen) {
        ui.ClearProgress();
        std::fprintf(stderr,
                     "vop: %s changed while it was read; the entry holds the %llu bytes read\n",
                     ShownName(s.path.narrow).c_str(),
                     static_cast<unsigned long long>(packed.unpackedSize));
        if (opt.strict) return kExitOpen;
        ++warnings;
      }
      continue;
    }
    File source;
    source.reportErrors = false;
    const WChar* wide = s.path.wide.empty() ? nullptr : s.path.wide.c_str();
    if ((ahead && ahead->State(index).openFailed) || !source.Open(s.path.narrow.c_str(), wide)) {
      ui.ClearProgress();
      std::fprintf(stderr, "vop: cannot read %s; it is left out\n",
                   ShownName(s.path.narrow).c_str());
      if (opt.strict) return kExitOpen;  // the archive, not closed, is deleted
      ++warnings;
      continue;
    }
    if (!opt.quiet) ui.LogLine(("Adding " + ShownName(s.archived.narrow)).c_str());
    int64_t before = source.Length();
    progress.StartFile();
    uint64_t stored = PackFileEntry(source, e, packer, out, &progress);
    filtersUsed.Add(packer.Entry().filters);
    if (stored != static_cast<uint64_t>(before) || source.Length() != before) {
      ui.ClearProgress();
      std::fprintf(stderr,
                   "vop: %s changed while it was read; the entry holds the %llu bytes read\n",
                   ShownName(s.path.narrow).c_str(), static_cast<unsigned long long>(stored));
      if (opt.strict) return kExitOpen;
      ++warnings;
    }
  }
  ui.ClearProgress();
  out.AddEnd(EndSpec());
  // Some file systems report a full disk only when the file is closed.
  if (!volumes.Finish()) {
    std::fprintf(stderr, "vop: cannot write %s (is the disk full?)\n",
                 volumes.Names().back().c_str());
    return kExitWrite;  // the set is deleted
  }
  if (opt.sfx) MakeExecutable(archivePath);
  if (!opt.quiet) {
    std::string filters = filtersUsed.Describe();
    std::printf("Done: %s, %zu entries%s%s\n", archivePath, sources.size(),
                filters.empty() ? "" : "; filtered blocks: ", filters.c_str());
    if (volumes.Names().size() > 1)
      std::printf("%zu volumes, the last %s\n", volumes.Names().size(),
                  volumes.Names().back().c_str());
  }
  if (warnings > 0) {
    std::fprintf(stderr, "vop: %d item%s left out or changed while read (see above)\n", warnings,
                 warnings == 1 ? "" : "s");
    return kExitWarning;
  }
  return 0;
}
