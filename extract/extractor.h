// Extractor: one extraction run. Opens each archive of the options, walks its blocks, decides
// for every entry whether to extract it, creates the output through the overwrite policy, feeds
// the data through the pipeline into the decoder (or copies stored data), checks the CRC and
// restores times, attributes and the sub-blocks that follow a file. Problems are recorded in
// the error reporter; the run itself returns nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "crypt/password.h"
#include "extract/data_io.h"
#include "extract/output_writer.h"
#include "platform/wide_char.h"

class Archive;
class File;
class Unpacker;
struct FileHeader;
struct ExtractOptions;

class Extractor {
 public:
  Extractor();
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  void RunExtraction(ExtractOptions& options);
  // Files and folders written (or tested) so far; a run that extracts nothing is a warning.
  uint32_t FilesExtracted() const { return filesExtracted_; }

 private:
  // What the steps of one file entry hand on to each other.
  struct Entry {
    char name[kNameUnits];       // the converted name: shown, and the output's name
    WChar wideName[kNameUnits];  // its wide form; empty without one
    bool selected = false;       // a mask chose it
    bool skipping = false;       // decoded only to keep a solid stream going
    bool test = false;           // decoded and checked, nothing written
    bool extract = false;        // its data is decoded
    bool damaged = false;        // the decoder stopped on a fault its checksum may not show
    bool hasMode = false;        // made on a POSIX system: mode holds its type and permissions
    uint32_t mode = 0;
  };
  // A folder's permissions wait until its contents are in: a folder without write permission
  // would refuse them.
  // The narrow name as terminated bytes: a std::string would bring the runtime's whole string
  // instantiation into the installer stub.
  struct PendingMode {
    std::vector<char> name;
    std::u16string wideName;
    uint32_t mode;
  };

  void ExtractOneArchive(ExtractOptions& options, const char* name, const WChar* wideName);
  // True to go on with the next header.
  bool ProcessEntry(ExtractOptions& options, Archive& arc, int64_t headerSize);
  bool ProcessFileHeader(ExtractOptions& options, Archive& arc);

  // The steps of a file entry, in order.
  bool SelectEntry(ExtractOptions& options, const char* name, bool isFolder);
  void NameEntry(const FileHeader& h, Entry& entry);
  // Announces the entry, asks for the password and decides whether its data is decoded. False
  // ends the archive (the user cancelled).
  bool PrepareEntry(const ExtractOptions& options, Archive& arc, Entry& entry);
  void CreateOutput(Archive& arc, Entry& entry, File& output);
  void DecodeEntry(Archive& arc, Entry& entry, File& output);
  void FinishEntry(Archive& arc, Entry& entry, File& output);
  bool ExtractDirectory(Archive& arc, const Entry& entry, bool extract);
  void ApplyFolderModes();

  // Declared before dataIO_, which writes through it.
  OutputWriter writer_;
  // The pipeline and the decoder are the run's: a solid stream goes on across entries.
  DataIO dataIO_;
  Unpacker* unpacker_;
  // Asked for once, then used for every encrypted entry of the run.
  Password password_;
  uint32_t filesExtracted_ = 0;
  // Entries a mask selected in this archive, and whether every mask so far named its entry
  // exactly: then the walk can stop once each has been found.
  uint32_t matchedCount_ = 0;
  bool allExact_ = true;
  // An authenticity block was passed: later file entries are not extracted.
  bool signatureSeen_ = false;
  // The last file entry was written; its sub-blocks (ACL, streams) apply to destName_.
  bool prevExtracted_ = false;
  char destName_[kNameUnits] = {};
  WChar destWideName_[kNameUnits] = {};
  std::vector<PendingMode> folderModes_;
};

// Whether an entry name is selected by a mask ("*", an exact name, or a wildcard mask as
// name_mask.h describes). Names whose last component begins with "__vop_" are never selected.
bool MatchesMask(const char* name, const char* mask);
