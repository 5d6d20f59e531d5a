// The console: whether standard streams are terminals, reading a line (optionally without
// echo, for passwords), and the interrupt key (Ctrl+C), which is turned into a cancel request
// so that the run ends through the normal fatal path and unfinished outputs are removed.
#pragma once
#include <cstddef>

bool StdinIsTerminal();
bool StderrIsTerminal();

// Prints prompt to standard error and reads one line from the terminal into buffer (without
// the line end). With echo false the typed characters are not shown. False at end of input.
bool ReadTerminalLine(const char* prompt, char* buffer, size_t size, bool echo);

// After this, Ctrl+C (and on POSIX SIGTERM and SIGHUP) sets the flag that InterruptRequested
// reports instead of ending the process at once; a second one ends it at once.
void InstallInterruptHandler();
bool InterruptRequested();

