// kelvox-probe: a program for the installer tests to start. It appends one line to
// "probe.log" in its current folder: its command line as the system handed it over (Windows:
// the whole text; POSIX: the arguments after the program name, each ended by '|').
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
  std::FILE* log = std::fopen("probe.log", "ab");
  if (log == nullptr) return 1;
#ifdef _WIN32
  std::fprintf(log, "%s\n", GetCommandLineA());
#else
  for (int i = 1; i < argc; ++i) std::fprintf(log, "%s|", argv[i]);
  std::fputc('\n', log);
#endif
  std::fclose(log);
  return 0;
}
