// The start of a self-extractor run, as far as it goes without windows: the character tables,
// the command line, the program's own path in the run record and in the environment variable
// "sfxname" (for started programs and %sfxname% in script values), and the message table.
#pragma once

// commandLine: the whole command line, the program name first.
void StartRun(const char* commandLine);
