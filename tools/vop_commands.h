// The archiver's commands. Each lives in its own file (vop_list.cpp, ...) and is entered in the
// command table of vop_main.cpp.
#pragma once

struct VopCommand {
  const char* name;     // "l"
  const char* summary;  // one line for the general help
  // argv[0] is the command name; returns the process exit code.
  int (*run)(int argc, char** argv);
};

class ConsoleInterface;

// Each command prints its own help for --help.
int RunList(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunTest(int argc, char** argv);
int RunAdd(int argc, char** argv);
int RunMessages(int argc, char** argv);

// The console front end of the running command.
ConsoleInterface& VopConsole();

// The exit status of a command-line mistake (the same as a fatal error).
constexpr int kExitUsage = 2;
