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
#include "tools/add_options.h"
#include "tools/install_script.h"
#include "tools/installer_messages.h"
#include "tools/password_file.h"
#include "tools/sfx_stub.h"
#include "tools/source_tree.h"
#include "tools/vop_commands.h"

namespace {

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

}  // namespace

int RunAdd(int argc, char** argv) {
  AddOptions opt;
  int exitCode = 0;
  if (!ReadAddOptions(argc, argv, opt, exitCode)) return exitCode;
  bool encrypt = opt.encrypt;
  // With volumes, the first volume's name.
  std::string firstVolume =
      FirstVolumeName(opt.archive, opt.volumeSize != 0 && !opt.oldNames, opt.sfx);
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
  for (const char* path : opt.paths) {
    if (path[0] == '@' && path[1] != 0) {
      if (!ReadPathList(path + 1, paths)) return ExitOpen;
    } else {
      paths.push_back(path);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "vop: no paths to store\n");
    return ExitUsage;
  }
  for (const std::string& path : paths)
    if (!tree.Add(path.c_str())) return ExitOpen;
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
  if (opt.sfx && !ReadWholeFile(opt.stub.c_str(), stub)) {
    std::fprintf(stderr, "vop: cannot read the self-extractor stub %s\n", opt.stub.c_str());
    return ExitOpen;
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
  if (opt.commentFile != nullptr && !ReadCommentFile(opt.commentFile, comment)) return ExitOpen;
  if (opt.script.Any()) {
    std::string error;
    if (!AppendScript(opt.script, comment, error)) {
      std::fprintf(stderr, "vop: %s\n", error.c_str());
      return ExitOpen;
    }
  }

  // Created here, the archive is deleted on every way out but the last (the fatal path of a
  // failed write or read, Ctrl+C, or a return below), so no half-written archive stays.
  VolumeSet volumes(archivePath, !opt.oldNames);
  if (!volumes.CreateFirst()) {
    std::fprintf(stderr, "vop: cannot create %s\n", archivePath);
    return ExitCreate;
  }
  File& archive = volumes.Current();
  // Each header is completed after its data, so the archive has to be a file that can seek.
  if (archive.IsDevice()) {
    volumes.Release();  // a device or a pipe is never deleted
    std::fprintf(stderr,
                 "vop: %s is not a regular file; the archive is written in place and needs a "
                 "file it can seek in\n",
                 archivePath);
    return ExitCreate;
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
        if (opt.strict) return ExitOpen;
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
      if (opt.strict) return ExitOpen;  // the archive, not closed, is deleted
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
      if (opt.strict) return ExitOpen;
      ++warnings;
    }
  }
  ui.ClearProgress();
  out.AddEnd(EndSpec());
  // Some file systems report a full disk only when the file is closed.
  if (!volumes.Finish()) {
    std::fprintf(stderr, "vop: cannot write %s (is the disk full?)\n",
                 volumes.Names().back().c_str());
    return ExitWrite;  // the set is deleted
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
    return ExitWarning;
  }
  return 0;
}
