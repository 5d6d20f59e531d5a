// The archiver's commands. Each lives in its own file (vop_list.cpp, ...) and is entered in the
// command table of vop_main.cpp.
#pragma once

struct VopCommand {
  const char* name;     // "l"
  const char* summary;  // one line for the general help
  const char* usage;    // the command's own help
  // argv[0] is the command name; returns the process exit code.
  int (*run)(int argc, char** argv);
};

int RunList(int argc, char** argv);
extern const char kListUsage[];
