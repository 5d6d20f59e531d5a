// The start of a self-extractor run, as far as it goes without windows: the character tables,
// the command line, the program's own path in the run record and in the environment variable
// "sfxname" (for started programs and %sfxname% in script values), and the message table.
#pragma once

// commandLine: the whole command line, the program name first.
void StartRun(const char* commandLine);
// The same where the system hands the arguments over one by one: tailWords are the count
// arguments that follow the installer's own options (they must outlive the run).
void StartRun(const char* const* tailWords, int tailCount);
