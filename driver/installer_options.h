// Options of the console installer itself, given before the command-line tail that goes on to
// Setup programs: --target DIR, --accept, --overwrite N, --list, --check, --noexec, --quiet,
// --help, and -y where arguments come one by one ("--" ends them). They are taken off the
// front of the command line; the rest of it stays exactly as written (as text, or as the
// arguments the system handed over). The silent switch (-s, /s) stays in the tail, as the
// Setup program expects it, and options may follow it. The first other word ends the options,
// so a tail meant for a Setup program keeps its own words; a word that looks like one of our
// options ("--" and a name) but is none is a mistake to report, not a word to hand on.
#pragma once
#include <string>
#include <vector>

struct InstallerOptions {
  std::string target;   // extract here, asking nothing about the destination
  bool accept = false;  // the licence counts as accepted (it is still shown unless quiet)
  int overwrite = -1;   // existing files: -1 as the script says, 0 ask, 1 replace, 2 keep
  bool list = false;    // show the contents and stop
  bool check = false;   // test every entry and stop
  bool noexec = false;  // run no Setup or Presetup program, make no shortcut
  bool quiet = false;   // show nothing but errors (questions still asked)
  bool help = false;
};

// Takes the installer's options off commandLine (the program name first, as the system gives
// it). False with a message in error for an unknown option or one that lacks its value. The
// silent switch and -y or /y stay in the text, where the run finds them.
bool TakeInstallerOptions(std::string& commandLine, InstallerOptions& options, std::string& error);
// The same for count separate arguments (the program name not among them): tail receives the
// arguments that are not the installer's (a silent switch among the options, then every
// argument after them), in their order. -y is an option here.
bool TakeInstallerOptions(const char* const* words, int count, InstallerOptions& options,
                          std::vector<const char*>* tail, std::string& error);

// The usage line; programName is how the installer was started.
std::string InstallerUsage(const char* programName);
// The text of --help.
std::string InstallerHelp(const char* programName);
