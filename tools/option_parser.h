// The command-line options of vop's commands, each command's set written as one table: a row
// names an option's spellings, whether it takes a value and what it sets. The parser accepts
// the forms people type: "-j4" and "-j 4", "--jobs=4" and "--jobs 4", flags clustered as in
// "-qy", options before, between and after the operands, and "--" to end the options.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum class OptionValue {
  kNone,      // a flag
  kRequired,  // "--opt=V", "--opt V", "-oV", "-o V"
  kOptional,  // "--opt=V" always; "--opt V" only when takesNext says so
};

// Stores what an option sets; see OptionRow::set.
using OptionSetter = std::function<bool(const char* value, std::string& error)>;

struct OptionRow {
  char shortName;        // 'j' for -j, or 0
  const char* longName;  // "jobs" for --jobs, or nullptr
  OptionValue value;
  // Stores what the option sets; value is null for a flag and for an optional value not given.
  // False with a message in error when the value is refused.
  OptionSetter set;
  // For kOptional: whether the argument after the option (one not starting with '-') is its
  // value, given the number of operands the command line holds without it. Asked once every
  // argument has been read; an argument not taken is an operand.
  std::function<bool(const char* next, size_t otherOperands)> takesNext = nullptr;
};

// The setters most rows need: a flag sets a bool; a value is kept as given.
OptionSetter SetFlag(bool& flag);
OptionSetter SetText(const char*& text);
OptionSetter SetString(std::string& text);

// Reads argv (the command's arguments, without its name) against the table, then calls the
// options' setters and operand() for the other arguments, all in the order written: an option
// that acts on the operands after it (-C DIR) sees them in order. False with error set
// ("unknown option -z", "--jobs needs a value", a setter's message) at the first mistake;
// nothing is set when the arguments do not read.
bool ParseOptions(const std::vector<OptionRow>& table, int argc, char* const* argv,
                  const std::function<void(const char* operand)>& operand, std::string& error);
// The same, the operands collected.
bool ParseOptions(const std::vector<OptionRow>& table, int argc, char* const* argv,
                  std::vector<const char*>& operands, std::string& error);

// Prints a command-line mistake of `vop COMMAND` on standard error, with the first line of the
// command's help (its usage line), and returns the exit status of a usage error.
int ReportUsageError(const char* command, const char* help, const std::string& error);
