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
#include "pack/archive_writer.h"
#include "pack/entry_packer.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "report/error_reporter.h"
#include "tools/password_file.h"
#include "tools/vop_commands.h"

namespace {

struct AddOptions {
  PackMethod method = PackMethod::kLz;
  int level = 3;
  bool solid = false;
  const char* commentFile = nullptr;
  const char* stub = nullptr;
  const char* passwordFile = nullptr;
  bool encryptHeaders = false;
  bool quiet = false;
  FilterMode filters = FilterMode::kAuto;
};

// A name in both forms: narrow (ANSI) and UTF-16. The wide form is what the system reported
// and is exact; the narrow one may have lost characters the ANSI code page lacks.
struct NamePair {
  std::string narrow;
  std::u16string wide;
};

// One file or folder to store: where it is on disk and the name it gets in the archive.
struct Source {
  NamePair path;      // on disk, '\\' separated as the platform layer expects
  NamePair archived;  // relative, '\\' separated
  bool isFolder = false;
  uint32_t attributes = 0;
  TimeValue modified;
};

void PrintUsage() {
  std::printf(
      "Usage: vop a [options] ARCHIVE PATH...\n"
      "Creates ARCHIVE from the files and folders given (folders recursively). Each PATH is\n"
      "stored under its own last name component, so `vop a arc.vop dir` stores dir\\...\n\n"
      "options:\n"
      "  --method store|lz     how file data is stored (default: lz)\n"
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
      "  -q, --quiet           no per-file lines\n");
}

std::u16string ToU16(const WChar* w) { return std::u16string(w, WideLength(w)); }

NamePair FoundPath(const FindData& found) {
  NamePair p;
  p.narrow = found.name;
  if (found.wideName[0] != 0) {
    p.wide = ToU16(found.wideName);
  } else {
    WChar wide[kNameUnits];
    if (AnsiToWide(found.name, wide, kNameUnits)) p.wide = ToU16(wide);
  }
  return p;
}

NamePair Child(const NamePair& folder, const NamePair& found) {
  NamePair p;
  std::u16string wideLast = found.wide.substr(found.wide.find_last_of(u'\\') + 1);
  p.narrow = folder.narrow.empty() ? PointToName(found.narrow.c_str())
                                   : folder.narrow + "\\" + PointToName(found.narrow.c_str());
  p.wide = folder.wide.empty() ? wideLast : folder.wide + u"\\" + wideLast;
  return p;
}

void AddSource(std::vector<Source>& out, const FindData& found, const NamePair& path,
               const NamePair& archived) {
  Source s;
  s.path = path;
  s.archived = archived;
  s.isFolder = found.isFolder;
  s.attributes = found.attributes;
  s.modified = found.modificationTime;
  out.push_back(s);
}

void Walk(std::vector<Source>& out, const NamePair& folder, const NamePair& archivedFolder) {
  FindFile finder;
  std::u16string wideMask = folder.wide + u"\\*";
  finder.SetMaskW(wideMask.c_str());
  finder.SetMask((folder.narrow + "\\*").c_str());
  FindData found;
  std::vector<std::pair<NamePair, NamePair>> subfolders;
  while (finder.Next(&found)) {
    NamePair path = FoundPath(found);
    NamePair archived = Child(archivedFolder, path);
    AddSource(out, found, path, archived);
    if (found.isFolder) subfolders.emplace_back(path, archived);
  }
  for (const auto& f : subfolders) Walk(out, f.first, f.second);
}

bool CollectSources(const char* argument, std::vector<Source>& out) {
  char path[kNameUnits];
  std::snprintf(path, sizeof path, "%s", argument);
  SlashesToBackslashes(path, nullptr, sizeof path);
  size_t n = std::strlen(path);
  while (n > 1 && path[n - 1] == '\\') path[--n] = 0;  // "dir/" means dir
  FindData found;
  if (!FindOne(path, nullptr, &found)) {
    std::fprintf(stderr, "vop: cannot find %s\n", argument);
    return false;
  }
  NamePair where = FoundPath(found);
  char last[kNameUnits];
  std::snprintf(last, sizeof last, "%s", PointToName(path));
  ConvertPath(last, last);
  if (last[0] == 0 || std::strcmp(last, ".") == 0) {
    // "." or a root: store what is inside without a folder of its own.
    Walk(out, where, NamePair());
    return true;
  }
  NamePair archived = Child(NamePair(), where);
  AddSource(out, found, where, archived);
  if (found.isFolder) Walk(out, where, archived);
  return true;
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

// Reads a found file through the platform layer, which understands its '\\' separated name.
bool ReadSourceFile(const Source& s, ByteVector& data) {
  File file;
  const WChar* wide = s.path.wide.empty() ? nullptr : s.path.wide.c_str();
  if (!file.Open(s.path.narrow.c_str(), wide)) return false;
  int64_t length = file.Length();
  if (length < 0) return false;
  data.resize(static_cast<size_t>(length));
  size_t done = 0;
  while (done < data.size()) {
    size_t want = data.size() - done;
    int n = file.Read(data.data() + done, want > (1u << 30) ? (1 << 30) : static_cast<int>(want));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  data.resize(done);
  return true;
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
      else {
        std::fprintf(stderr, "vop: unknown method %s (store or lz)\n", m);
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

  std::vector<Source> sources;
  for (size_t i = 1; i < positional.size(); ++i)
    if (!CollectSources(positional[i], sources)) return ExitOpen;

  Password password;
  if (encrypt) {
    bool ok = opt.passwordFile != nullptr ? ReadPasswordFile(opt.passwordFile, password)
                                          : AskNewPassword(password);
    if (!ok) return ExitUsage;
  }

  EntryPacker packer(opt.method, opt.level, opt.solid, password.Text());
  packer.SetFilterMode(opt.filters);
  password.Clear();
  FilterUse filtersUsed;
  ByteVector stub;
  if (opt.stub != nullptr && !ReadWholeFile(opt.stub, stub)) {
    std::fprintf(stderr, "vop: cannot read the self-extractor stub %s\n", opt.stub);
    return ExitOpen;
  }
  FILE* out = std::fopen(archivePath, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "vop: cannot create %s\n", archivePath);
    return ExitCreate;
  }
  // A half-written archive is removed on every failure path.
  struct OutputGuard {
    FILE*& file;
    const char* path;
    bool keep = false;
    ~OutputGuard() {
      if (file != nullptr) std::fclose(file);
      if (!keep) std::remove(path);
    }
  } guard{out, archivePath};
  if (!stub.empty() && std::fwrite(stub.data(), 1, stub.size(), out) != stub.size()) {
    std::fprintf(stderr, "vop: cannot write %s\n", archivePath);
    return ExitWrite;
  }
  ArchiveWriter writer;
  writer.StreamTo(out);
  MainSpec main;
  if (opt.solid && opt.method != PackMethod::kStore) main.flags |= kMainSolid;
  if (opt.encryptHeaders) {
    main.flags |= kMainEncryptedHeaders | kMainCryptVersion;
    main.cryptVersion = 36;
    writer.SetHeaderEncryptor(packer.HeaderEncryptorFor(36));
    writer.SetFreshHeaderSalts(true);
  }
  writer.AddMainHeader(main);
  if (opt.commentFile != nullptr) {
    std::string text;
    if (!ReadCommentFile(opt.commentFile, text)) return ExitOpen;
    writer.AddComment(text);
  }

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
    if (s.isFolder) {
      e.flags = kFileDirectory;
      e.versionNeeded = 20;
      writer.AddEntry(e);
      if (!opt.quiet) std::printf("Adding %s%c\n", s.archived.narrow.c_str(), '\\');
      continue;
    }
    ByteVector data;
    if (!ReadSourceFile(s, data)) {
      std::fprintf(stderr, "vop: cannot read %s\n", s.path.narrow.c_str());
      return ExitOpen;
    }
    if (!opt.quiet) std::printf("Adding %s\n", s.archived.narrow.c_str());
    PackedEntry packed = packer.Pack(data);
    filtersUsed.Add(packed.filters);
    e.flags |= packed.flags;
    e.method = packed.method;
    e.versionNeeded = packed.versionNeeded;
    e.unpackedSize = data.size();
    e.dataCrc = packed.dataCrc;
    if (packed.hasSalt) e.salt = std::vector<uint8_t>(packed.salt, packed.salt + kSaltSize);
    writer.AddEntry(e, packed.data.data(), packed.data.size());
  }
  writer.AddEnd(EndSpec());
  bool written = writer.Flush();
  written = std::fclose(out) == 0 && written;
  out = nullptr;
  if (!written) {
    std::fprintf(stderr, "vop: cannot write %s (is the disk full?)\n", archivePath);
    return ExitWrite;
  }
  guard.keep = true;
  if (opt.stub != nullptr) MakeExecutable(archivePath);
  if (!opt.quiet) {
    std::string filters = filtersUsed.Describe();
    std::printf("Done: %s, %zu entries%s%s\n", archivePath, sources.size(),
                filters.empty() ? "" : "; filtered blocks: ", filters.c_str());
  }
  return 0;
}
