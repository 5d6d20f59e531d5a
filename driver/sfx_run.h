// SfxRun: the process-wide record of one self-extractor run: the program's own path and the
// command-line tail.
#pragma once

struct SfxRun {
  char modulePath[1024];
  char commandTail[1024];  // handed on to programs the run starts, as text (Windows)
  // The tail as separate arguments, handed on one by one as they came (POSIX, where programs
  // get their arguments that way); they point into the process's own argument vector.
  const char* const* tailWords;
  int tailCount;
  // How the Setup programs ended, which a POSIX installer ends with: 0 while each ended with
  // 0, else the first other end: its exit code, 128 + the number of the signal that ended it,
  // or kExitOpen when it could not be started.
  int setupStatus;
};

// The one run record, zero-initialised.
SfxRun& CurrentRun();
