// vop a: creates an archive from files and folders (recursively, with times, attributes and
// Unicode names), optionally compressed, solid, encrypted, with a comment, and optionally
// joined to a self-extractor stub to make an installer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/format.h"
#include "crypt/secure_wipe.h"
#include "pack/archive_output.h"
#include "pack/archive_writer.h"
#include "pack/entry_packer.h"
#include "pack/file_entry.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "report/error_reporter.h"
#include "tools/password_file.h"
#include "tools/source_tree.h"
#include "tools/vop_commands.h"

namespace {

struct AddOptions {
  PackMethod method = PackMethod::kAuto;
  int level = 3;
  int ppmOrder = 6;
  int ppmMemory = 64;  // MiB
  bool solid = false;
  const char* commentFile = nullptr;
  const char* stub = nullptr;
  const char* passwordFile = nullptr;
  bool encryptHeaders = false;
  bool quiet = false;
  bool followLinks = true;
  bool strict = false;
  FilterMode filters = FilterMode::kAuto;
};

void PrintUsage() {
  std::printf(
      "Usage: vop a [options] ARCHIVE PATH...\n"
      "Creates ARCHIVE from the files and folders given (folders recursively). Each PATH is\n"
      "stored under its own last name component, so `vop a arc.vop dir` stores dir\\...\n"
      "Files are streamed in blocks; ARCHIVE must be a regular file, as each header is\n"
      "completed after its data.\n\n"
      "options:\n"
      "  --method store|lz|ppm|auto  how file data is stored: auto (the default) chooses\n"
      "                        LZ or PPM per file by trial-compressing its first 128 KiB\n"
      "  --order N             PPM model order 2..64 (default 6; above 16: 19, 22, .. 64)\n"
      "  --memory MB           PPM model memory 1..256 MiB (default 64; the extractor needs it)\n"
      "  --level N             compression level 1 (fastest) .. 5 (smallest), default 3\n"
      "  --solid               one compressed stream over all files (smaller for many files)\n"
      "  --filters auto|none   filter x86 code, sound and images before compressing where that\n"
      "                        pays (default: auto)\n"
      "  --comment FILE        store the text of FILE as the archive comment (the installer\n"
      "                        script of a self-extractor)\n"
      "  --sfx STUB            join the archive to the self-extractor program STUB: the result\n"
      "                        is an installer\n"
      "  --password-file FILE  encrypt the file data with the password on the first line of FILE\n"
      "                        (without it, --encrypt / --encrypt-headers ask on the terminal)\n"
      "  --encrypt             encrypt, asking for the password on the terminal\n"
      "  --encrypt-headers     also encrypt the headers (names, sizes) after the main header\n"
      "  --no-follow           skip symbolic links met inside folders (by default what they\n"
      "                        point to is stored; links named on the command line are followed)\n"
      "  --strict              fail on anything left out (see below), removing the archive\n"
      "  -q, --quiet           no per-file lines\n\n"
      "Only files and folders are stored. Pipes, sockets, devices, links that lead nowhere and\n"
      "links back into a folder being stored are skipped, and files or folders that cannot be\n"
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

}  // namespace

int RunAdd(int argc, char** argv) {
  --argc;
  ++argv;
  AddOptions opt;
  bool encrypt = false;
  std::vector<const char*> positional;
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
    } else if (std::strcmp(a, "--solid") == 0) {
      opt.solid = true;
    } else if (std::strcmp(a, "--comment") == 0) {
      opt.commentFile = value(a);
    } else if (std::strcmp(a, "--sfx") == 0) {
      opt.stub = value(a);
    } else if (std::strcmp(a, "--password-file") == 0) {
      opt.passwordFile = value(a);
      encrypt = true;
    } else if (std::strcmp(a, "--encrypt") == 0) {
      encrypt = true;
    } else if (std::strcmp(a, "--encrypt-headers") == 0) {
      opt.encryptHeaders = true;
      encrypt = true;
    } else if (std::strcmp(a, "--no-follow") == 0) {
      opt.followLinks = false;
    } else if (std::strcmp(a, "--strict") == 0) {
      opt.strict = true;
    } else if (std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0) {
      opt.quiet = true;
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(stderr, "vop: unknown option %s (see vop a --help)\n", a);
      return ExitUsage;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) {
    PrintUsage();
    return ExitUsage;
  }
  const char* archivePath = positional[0];

  SourceTree tree(opt.followLinks);
  for (size_t i = 1; i < positional.size(); ++i)
    if (!tree.Add(positional[i])) return ExitOpen;
  if (opt.strict && tree.Warnings() > 0) {
    std::fprintf(stderr, "vop: nothing written (--strict)\n");
    return ExitFatal;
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
  if (opt.stub != nullptr && !ReadWholeFile(opt.stub, stub)) {
    std::fprintf(stderr, "vop: cannot read the self-extractor stub %s\n", opt.stub);
    return ExitOpen;
  }
  std::string comment;
  if (opt.commentFile != nullptr && !ReadCommentFile(opt.commentFile, comment)) return ExitOpen;

  // Created here, the archive is deleted on every way out but the last (the fatal path of a
  // failed write or read, Ctrl+C, or a return below), so no half-written archive stays.
  File archive;
  if (!archive.Create(archivePath)) {
    std::fprintf(stderr, "vop: cannot create %s\n", archivePath);
    return ExitCreate;
  }
  // Each header is completed after its data, so the archive has to be a file that can seek.
  if (archive.IsDevice()) {
    archive.createdHere = false;  // a device or a pipe is never deleted
    archive.Close();
    std::fprintf(stderr,
                 "vop: %s is not a regular file; the archive is written in place and needs a "
                 "file it can seek in\n",
                 archivePath);
    return ExitCreate;
  }
  if (!stub.empty()) archive.Write(stub.data(), static_cast<int>(stub.size()));
  ArchiveOutput out(archive);
  MainSpec main;
  if (opt.solid && opt.method != PackMethod::kStore) main.flags |= kMainSolid;
  if (opt.encryptHeaders) {
    main.flags |= kMainEncryptedHeaders | kMainCryptVersion;
    main.cryptVersion = 36;
    out.SetHeaderEncryptor(packer.HeaderEncryptorFor(36));
    out.SetFreshHeaderSalts(true);
  }
  out.AddMainHeader(main);
  if (opt.commentFile != nullptr) out.AddComment(comment);

  for (const Source& s : sources) {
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
        std::printf("Adding %s%c\n", ShownName(s.archived.narrow).c_str(), kShownSeparator);
      continue;
    }
    File source;
    source.reportErrors = false;
    const WChar* wide = s.path.wide.empty() ? nullptr : s.path.wide.c_str();
    if (!source.Open(s.path.narrow.c_str(), wide)) {
      std::fprintf(stderr, "vop: cannot read %s; it is left out\n",
                   ShownName(s.path.narrow).c_str());
      if (opt.strict) return ExitOpen;  // the archive, not closed, is deleted
      ++warnings;
      continue;
    }
    if (!opt.quiet) std::printf("Adding %s\n", ShownName(s.archived.narrow).c_str());
    int64_t before = source.Length();
    uint64_t stored = PackFileEntry(source, e, packer, out);
    filtersUsed.Add(packer.Entry().filters);
    if (stored != static_cast<uint64_t>(before) || source.Length() != before) {
      std::fprintf(stderr,
                   "vop: %s changed while it was read; the entry holds the %llu bytes read\n",
                   ShownName(s.path.narrow).c_str(), static_cast<unsigned long long>(stored));
      if (opt.strict) return ExitOpen;
      ++warnings;
    }
  }
  out.AddEnd(EndSpec());
  // Some file systems report a full disk only when the file is closed.
  archive.reportErrors = false;
  if (!archive.Close()) {
    archive.Delete();
    std::fprintf(stderr, "vop: cannot write %s (is the disk full?)\n", archivePath);
    return ExitWrite;
  }
  if (opt.stub != nullptr) MakeExecutable(archivePath);
  if (!opt.quiet) {
    std::string filters = filtersUsed.Describe();
    std::printf("Done: %s, %zu entries%s%s\n", archivePath, sources.size(),
                filters.empty() ? "" : "; filtered blocks: ", filters.c_str());
  }
  if (warnings > 0) {
    std::fprintf(stderr, "vop: %d item%s left out or changed while read (see above)\n", warnings,
                 warnings == 1 ? "" : "s");
    return ExitWarning;
  }
  return 0;
}
