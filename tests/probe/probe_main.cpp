// kelvox-probe: a program for the installer tests to start. It appends one line to its log:
// its command line as the system handed it over (Windows: the whole text; POSIX: the
// arguments after the program name, each ended by '|'). The log is "probe.log" in the current
// folder, or the file $KELVOX_PROBE_LOG names, which also gets a line "cwd=" and the current
// folder.
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  const char* named = std::getenv("KELVOX_PROBE_LOG");
  std::FILE* log = std::fopen(named != nullptr ? named : "probe.log", "ab");
  if (log == nullptr) return 1;
#ifdef _WIN32
  std::fprintf(log, "%s\n", GetCommandLineA());
#else
  for (int i = 1; i < argc; ++i) std::fprintf(log, "%s|", argv[i]);
  std::fputc('\n', log);
#endif
  if (named != nullptr) {
    char folder[4096] = "";
#ifdef _WIN32
    GetCurrentDirectoryA(sizeof folder, folder);
#else
    if (getcwd(folder, sizeof folder) == nullptr) folder[0] = 0;
#endif
    std::fprintf(log, "cwd=%s\n", folder);
  }
  std::fclose(log);
  return 0;
}
