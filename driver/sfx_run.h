// SfxRun: the process-wide record of one self-extractor run: the program's own path, the
// command-line tail, the dialog and its state, the password and the archive comment.
#pragma once
#include <cstdint>

enum RunState : int {
  Active = 0,
  CancelRequested = 1,
  Closing = 2,
};

struct SfxRun {
  char modulePath[1024];
  char commandTail[1024];
  void* instance;     // module handle
  void* icon;
  void* bitmap;
  void* mainDialog;   // the start dialog while it exists
  RunState state;
  int errorLines;
  bool finished;
  bool extracting;
  bool fatalStop;
  bool logShown;
  char password[128];
  uint8_t* comment;   // heap bytes, commentLength of them
  int commentLength;
};

// The one run record, zero-initialised.
SfxRun& CurrentRun();
