// Process environment: environment variables, the program's own path and its command line.
#pragma once
#include <cstddef>

// Sets an environment variable for this process and the processes it starts.
bool SetEnvironmentValue(const char* name, const char* value);
// The value of an environment variable; false (and "") when it is not set or does not fit.
bool GetEnvironmentValue(const char* name, char* buffer, size_t size);
// Copies text into out (size bytes, always terminated) with each %NAME% reference to a set
// environment variable replaced by its value (ExpandEnvironmentStringsA on Windows, where names
// ignore case); an unset name stays as written. A result that does not fit is cut.
void ExpandEnvironment(const char* text, char* out, size_t size);
// The full path of the program's own file; false (and "") when it cannot be had.
bool GetModulePath(char* buffer, size_t size);
// Whether the system hands a program its command line as one text that the program splits
// itself (Windows), rather than as separate arguments (POSIX).
bool CommandLineIsText();
// The command line as one text, the program name first (quoted when it holds blanks, and
// always where it is a path with '/', so that no part of it reads as a switch).
void GetProcessCommandLine(char* buffer, size_t size);

// Joins count NUL-terminated arguments (one after another in raw) by blanks, the way a Windows
// command line reads: an argument with a blank is quoted, and so is the first (the program
// name) always.
void JoinArguments(const char* raw, size_t rawSize, char* buffer, size_t size);
