// SfxRun: the process-wide record of one self-extractor run: the program's own path and the
// command-line tail.
#pragma once

struct SfxRun {
  char modulePath[1024];
  char commandTail[1024];  // handed on to programs the run starts
};

// The one run record, zero-initialised.
SfxRun& CurrentRun();
