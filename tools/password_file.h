// Reading a password for scripts and tests from a file: the first line, without its line end.
// A password is never taken from the command line, where other users and logs can see it.
#pragma once
#include "crypt/password.h"

// False (with a message on standard error) when the file cannot be read or the line is empty
// or longer than the password buffer allows.
bool ReadPasswordFile(const char* path, Password& password);
