// vop a: creates an archive from files and folders (recursively, with times, attributes and
// Unicode names), optionally compressed, solid, encrypted, with a comment, and optionally
// joined to a self-extractor stub to make an installer. In order: the options are read
// (add_options.h), the sources collected (add_sources.h), the output opened with what comes
// before the first entry, every source packed, and the archive finished with a summary.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/format.h"
#include "crypt/secure_wipe.h"
#include "driver/console_ui.h"
#include "pack/archive_output.h"
#include "pack/archive_writer.h"
#include "pack/entry_packer.h"
#include "pack/file_entry.h"
#include "pack/volume_set.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "report/error_reporter.h"
#include "tools/add_ahead.h"
#include "tools/add_options.h"
#include "tools/add_sources.h"
#include "tools/install_script.h"
#include "tools/installer_messages.h"
#include "tools/password_file.h"
#include "tools/vop_commands.h"

namespace {

// ---- before the first entry ------------------------------------------------------------------

// What goes into the archive's file ahead of the entries: the self-extractor stub, the block of
// translated installer texts and the comment (an installer's script).
struct Prelude {
  ByteVector stub;
  std::string messages;
  std::string comment;
  bool hasComment = false;
};

bool ReadCommentFile(const char* path, std::string& text) {
  ByteVector bytes;
  if (!ReadWholeFile(path, bytes)) {
    std::fprintf(stderr, "vop: cannot read the comment file %s\n", path);
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

bool ReadPrelude(const AddOptions& opt, Prelude& prelude, int& exitCode) {
  if (opt.sfx && !ReadWholeFile(opt.stub.c_str(), prelude.stub)) {
    std::fprintf(stderr, "vop: cannot read the self-extractor stub %s\n", opt.stub.c_str());
    exitCode = kExitOpen;
    return false;
  }
  if (opt.branding.Any()) {
    exitCode = kExitUsage;
    std::string error;
    if (!opt.sfx) {
      std::fprintf(stderr, "vop: --icon, --image, --version-info and --execution-level brand an "
                           "installer; they need --sfx\n");
      return false;
    }
    if (!BrandStub(opt.branding, opt.stub, prelude.stub, error)) {
      std::fprintf(stderr, "vop: %s\n", error.c_str());
      return false;
    }
  }
  if (opt.messagesFile != nullptr) {
    exitCode = kExitUsage;
    if (!opt.sfx) {
      std::fprintf(stderr, "vop: --messages translates an installer; it needs --sfx\n");
      return false;
    }
    if (!MakeMessageBlock(opt.messagesFile, opt.codePage, prelude.messages)) return false;
  }
  exitCode = kExitOpen;
  if (opt.commentFile != nullptr && !ReadCommentFile(opt.commentFile, prelude.comment))
    return false;
  if (opt.script.Any()) {
    std::string error;
    if (!AppendScript(opt.script, prelude.comment, error)) {
      std::fprintf(stderr, "vop: %s\n", error.c_str());
      return false;
    }
  }
  prelude.hasComment = opt.commentFile != nullptr || opt.script.Any();
  return true;
}

// The packer of the entries, with the password of an encrypted archive (from its file or asked
// twice on the terminal). Null when no password was had.
std::unique_ptr<EntryPacker> MakePacker(const AddOptions& opt) {
  Password password;
  if (opt.encrypt) {
    bool ok = opt.passwordFile != nullptr ? ReadPasswordFile(opt.passwordFile, password)
                                          : AskNewPassword(password);
    if (!ok) return nullptr;
  }
  std::unique_ptr<EntryPacker> packer(
      new EntryPacker(opt.method, opt.level, opt.solid, password.Text()));
  packer->SetFilterMode(opt.filters);
  packer->SetPpmOptions(opt.ppmOrder, opt.ppmMemory);
  return packer;
}

// Creates the first volume, writes the prelude and the main header, and returns the output the
// entries go to; null (with a message) when the archive cannot be created where asked.
std::unique_ptr<ArchiveOutput> OpenOutput(const AddOptions& opt, const char* archivePath,
                                          const Prelude& prelude, EntryPacker& packer,
                                          VolumeSet& volumes) {
  if (!volumes.CreateFirst()) {
    std::fprintf(stderr, "vop: cannot create %s\n", archivePath);
    return nullptr;
  }
  File& archive = volumes.Current();
  // Each header is completed after its data, so the archive has to be a file that can seek.
  if (archive.IsDevice()) {
    volumes.Release();  // a device or a pipe is never deleted
    std::fprintf(stderr,
                 "vop: %s is not a regular file; the archive is written in place and needs a "
                 "file it can seek in\n",
                 archivePath);
    return nullptr;
  }
  if (!prelude.stub.empty())
    archive.Write(prelude.stub.data(), static_cast<int>(prelude.stub.size()));
  // The translated texts sit between the program and the archive, where the installer looks.
  if (!prelude.messages.empty())
    archive.Write(prelude.messages.data(), static_cast<int>(prelude.messages.size()));
  std::unique_ptr<ArchiveOutput> out(opt.volumeSize != 0
                                         ? new ArchiveOutput(volumes, opt.volumeSize)
                                         : new ArchiveOutput(archive));
  MainSpec main;
  if (opt.solid && opt.method != PackMethod::kStore) main.flags |= kMainSolid;
  if (opt.encryptHeaders) {
    main.flags |= kMainEncryptedHeaders | kMainCryptVersion;
    main.cryptVersion = 36;
    out->SetHeaderEncryptor(packer.HeaderEncryptorFor(36));
    out->SetFreshHeaderSalts(true);
  }
  out->AddMainHeader(main);
  if (prelude.hasComment) out->AddComment(prelude.comment);
  return out;
}

// ---- the entries ------------------------------------------------------------------------------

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

// The header of a source's entry as far as it is known before its data.
EntrySpec EntryOf(const Source& s) {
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
  }
  return e;
}

// Packs every source into out. False when --strict ends the run at something left out or
// changed (exitCode set; the archive, not finished, is deleted).
class SourcePacker {
 public:
  SourcePacker(const AddOptions& opt, const std::vector<Source>& sources, EntryPacker& packer,
               ArchiveOutput& out)
      : opt_(opt), sources_(sources), packer_(packer), out_(out), ui_(VopConsole()),
        progress_(ui_, TotalBytes(sources)) {}

  bool PackAll(int& warnings, int& exitCode);
  const FilterUse& FiltersUsed() const { return filtersUsed_; }

 private:
  static uint64_t TotalBytes(const std::vector<Source>& sources) {
    uint64_t total = 0;
    for (const Source& s : sources) total += s.size;
    return total;
  }
  void StartAhead();
  void Log(const Source& s) {
    if (opt_.quiet) return;
    std::string line = "Adding " + ShownName(s.archived.narrow);
    if (s.isFolder) line += kShownSeparator;
    ui_.LogLine(line.c_str());
  }
  // A file that changed size while read is a warning, or the end under --strict.
  bool CheckSize(const Source& s, uint64_t stored, bool changed, int& warnings);
  bool PackTaken(size_t index, EntrySpec& e, int& warnings);
  bool PackHere(size_t index, EntrySpec& e, int& warnings);

  const AddOptions& opt_;
  const std::vector<Source>& sources_;
  EntryPacker& packer_;
  ArchiveOutput& out_;
  ConsoleInterface& ui_;
  AddProgress progress_;
  FilterUse filtersUsed_;
  std::unique_ptr<AddAhead> ahead_;  // files packed ahead on other threads
};

// Entries are independent of each other unless solid; encrypted ones share the key cache.
// By default one thread per core, at most 8: each worker holds an encoder's tables and a PPM
// heap.
void SourcePacker::StartAhead() {
  int jobs = opt_.jobs > 0 ? opt_.jobs
                           : std::min(8, static_cast<int>(std::thread::hardware_concurrency()));
  if (jobs <= 1 || opt_.solid || opt_.encrypt || opt_.method == PackMethod::kStore) return;
  PackMethod method = opt_.method;
  int level = opt_.level;
  FilterMode filters = opt_.filters;
  int order = opt_.ppmOrder, memory = opt_.ppmMemory;
  ahead_.reset(new AddAhead(sources_, jobs, [=] {
    std::unique_ptr<EntryPacker> p(new EntryPacker(method, level, false, ""));
    p->SetFilterMode(filters);
    p->SetPpmOptions(order, memory);
    return p;
  }));
}

bool SourcePacker::CheckSize(const Source& s, uint64_t stored, bool changed, int& warnings) {
  if (!changed) return true;
  ui_.ClearProgress();
  std::fprintf(stderr, "vop: %s changed while it was read; the entry holds the %llu bytes read\n",
               ShownName(s.path.narrow).c_str(), static_cast<unsigned long long>(stored));
  ++warnings;
  return !opt_.strict;
}

// A file a worker has packed already.
bool SourcePacker::PackTaken(size_t index, EntrySpec& e, int& warnings) {
  Log(sources_[index]);
  const AddAhead::Read& read = ahead_->State(index);
  PackedEntry packed = ahead_->Take(index);
  out_.AddEntry(CompletedEntry(e, packed), packed.data.data(), packed.data.size());
  filtersUsed_.Add(packed.filters);
  progress_.StartFile();
  progress_.BytesRead(packed.unpackedSize);
  bool changed = packed.unpackedSize != static_cast<uint64_t>(read.lengthAtOpen) ||
                 read.lengthAfter != read.lengthAtOpen;
  return CheckSize(sources_[index], packed.unpackedSize, changed, warnings);
}

// A file packed on this thread, read as it is written.
bool SourcePacker::PackHere(size_t index, EntrySpec& e, int& warnings) {
  const Source& s = sources_[index];
  File source;
  source.reportErrors = false;
  const WChar* wide = s.path.wide.empty() ? nullptr : s.path.wide.c_str();
  if ((ahead_ && ahead_->State(index).openFailed) || !source.Open(s.path.narrow.c_str(), wide)) {
    ui_.ClearProgress();
    std::fprintf(stderr, "vop: cannot read %s; it is left out\n",
                 ShownName(s.path.narrow).c_str());
    ++warnings;
    return !opt_.strict;
  }
  Log(s);
  int64_t before = source.Length();
  progress_.StartFile();
  uint64_t stored = PackFileEntry(source, e, packer_, out_, &progress_);
  filtersUsed_.Add(packer_.Entry().filters);
  bool changed = stored != static_cast<uint64_t>(before) || source.Length() != before;
  return CheckSize(s, stored, changed, warnings);
}

bool SourcePacker::PackAll(int& warnings, int& exitCode) {
  StartAhead();
  for (size_t index = 0; index < sources_.size(); ++index) {
    const Source& s = sources_[index];
    if (ahead_) ahead_->Fill(index + 1);
    EntrySpec e = EntryOf(s);
    bool ok = true;
    if (s.isFolder) {
      out_.AddEntry(e);
      Log(s);
    } else if (ahead_ && ahead_->State(index).taken) {
      ok = PackTaken(index, e, warnings);
    } else {
      ok = PackHere(index, e, warnings);
    }
    if (!ok) {
      exitCode = kExitOpen;
      return false;
    }
  }
  ui_.EndProgress();  // at 100 %, on a line of its own before the summary
  return true;
}

// ---- the end ----------------------------------------------------------------------------------

// Closes the archive and says what was made. The exit status.
int Finish(const AddOptions& opt, const char* archivePath, size_t entries,
           const FilterUse& filtersUsed, ArchiveOutput& out, VolumeSet& volumes, int warnings) {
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
    std::printf("Done: %s, %zu entries%s%s\n", archivePath, entries,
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

}  // namespace

int RunAdd(int argc, char** argv) {
  AddOptions opt;
  int exitCode = 0;
  if (!ReadAddOptions(argc, argv, opt, exitCode)) return exitCode;
  // With volumes, the first volume's name.
  std::string firstVolume =
      FirstVolumeName(opt.archive, opt.volumeSize != 0 && !opt.oldNames, opt.sfx);
  const char* archivePath = firstVolume.c_str();

  std::vector<Source> sources;
  int warnings = 0;
  if (!CollectSources(opt, archivePath, sources, warnings, exitCode)) return exitCode;
  std::unique_ptr<EntryPacker> packer = MakePacker(opt);
  if (!packer) return kExitUsage;
  Prelude prelude;
  if (!ReadPrelude(opt, prelude, exitCode)) return exitCode;

  // Created here, the archive is deleted on every way out but the last (the fatal path of a
  // failed write or read, Ctrl+C, or a return below), so no half-written archive stays.
  VolumeSet volumes(archivePath, !opt.oldNames);
  std::unique_ptr<ArchiveOutput> out = OpenOutput(opt, archivePath, prelude, *packer, volumes);
  if (!out) return kExitCreate;
  VopConsole().quiet = opt.quiet;
  SourcePacker sourcePacker(opt, sources, *packer, *out);
  if (!sourcePacker.PackAll(warnings, exitCode)) return exitCode;
  return Finish(opt, archivePath, sources.size(), sourcePacker.FiltersUsed(), *out, volumes,
                warnings);
}
