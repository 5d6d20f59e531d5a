// The options of `vop a`: read from its command line through one table (tools/option_parser.h)
// into AddOptions, with the values checked and the self-extractor stub found.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pack/entry_packer.h"
#include "pack/ppm_encoder.h"
#include "pack/stub_branding.h"
#include "tools/install_script.h"

// A PATH of the command line and the folder it is relative to (-C DIR before it; "" for the
// current folder). Stored as if given in that folder: `-C app .` stores app's contents.
struct PathArgument {
  std::string folder;
  const char* path;
};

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
  std::string stub;  // a path, or a kind of stub next to vop (sfx_stub.h); found by ReadAddOptions
  bool sfx = false;
  const char* passwordFile = nullptr;
  bool encrypt = false;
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
  BrandingOptions branding;  // --icon, --image, --version-info, --execution-level
  // From SOURCE_DATE_EPOCH, as a UTC FILETIME: stored times later than it are clamped to it,
  // for archives that do not depend on when their files were made. 0: times as found.
  uint64_t latestTime = 0;

  const char* archive = nullptr;   // ARCHIVE as typed
  std::vector<PathArgument> paths;  // the PATHs as typed (@LIST not yet read)
};

// Reads vop a's command line (argv[0] is "a"). False when vop is to stop with exitCode: 0 after
// --help, otherwise having printed why.
bool ReadAddOptions(int argc, char** argv, AddOptions& options, int& exitCode);
