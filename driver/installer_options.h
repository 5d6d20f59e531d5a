// Options of the console installer itself, given before the command-line tail that goes on to
// Setup programs: --target DIR, --list, --check, --noexec, --quiet, --help ("--" ends them).
// They are taken off the front of the command line; the rest of it, the silent switch
// included, stays exactly as written (as text, or as the arguments the system handed over).
// The first word that is not one of them ends the options, so a tail meant for a Setup program
// keeps its own "--" words.
#pragma once
#include <string>

struct InstallerOptions {
  std::string target;   // extract here, asking nothing about the destination
  bool list = false;    // show the contents and stop
  bool check = false;   // test every entry and stop
  bool noexec = false;  // run no Setup or Presetup program, make no shortcut
  bool quiet = false;   // show nothing but errors (questions still asked)
  bool help = false;
};

// Takes the installer's options off commandLine (the program name first, as the system gives
// it). False with a message in error for an option that lacks its value.
bool TakeInstallerOptions(std::string& commandLine, InstallerOptions& options, std::string& error);
// The same for count separate arguments (the program name not among them): taken is set to the
// number of arguments the options and "--" used; the tail is the arguments after them.
bool TakeInstallerOptions(const char* const* words, int count, InstallerOptions& options,
                          int* taken, std::string& error);

// The text of --help; programName is how the installer was started.
std::string InstallerHelp(const char* programName);
