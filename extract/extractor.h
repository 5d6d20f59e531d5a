// Extractor: one extraction run. Opens each archive of the options, walks its blocks, decides
// for every entry whether to extract it, creates the output through the overwrite policy, feeds
// the data through the pipeline into the decoder (or copies stored data), checks the CRC and
// restores times, attributes and the sub-blocks that follow a file. Problems are recorded in
// the error reporter; the run itself returns nothing.
#pragma once
#include <cstdint>

#include "extract/data_io.h"
#include "platform/wide_char.h"

class Archive;
class Unpacker;
struct ExtractOptions;

class Extractor {
 public:
  Extractor();
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  void RunExtraction(ExtractOptions& options);
  void ExtractOneArchive(ExtractOptions& options, const char* name, const WChar* wideName);
  // True to go on with the next header.
  bool ProcessEntry(ExtractOptions& options, Archive& arc, int64_t headerSize);

  DataIO dataIO;
  Unpacker* unpacker;
  uint32_t filesExtracted = 0;
  uint32_t matchedCount = 0;
  bool allExact = true;
  char archiveName[kNameUnits] = {};
  WChar archiveWideName[kNameUnits] = {};
  char password[128] = {};
  bool prevExtracted = false;
  bool signatureSeen = false;
  char destName[kNameUnits] = {};
  WChar destWideName[kNameUnits] = {};
  bool passwordCancelled = false;

 private:
  bool ProcessFileHeader(ExtractOptions& options, Archive& arc);
  bool ExtractDirectory(Archive& arc, bool extract);
};

// Whether an entry name is selected by a mask. Names whose last component begins with
// "__vop_" are never selected.
bool MatchesMask(const char* name, const char* mask);
