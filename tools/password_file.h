// Reading a password for scripts and tests from a file (the first line, without its line end),
// or a new one from the terminal. A password is never taken from the command line, where other
// users and logs can see it.
#pragma once
#include "crypt/password.h"

// False (with a message on standard error) when the file cannot be read or the line is empty
// or longer than the password buffer allows.
bool ReadPasswordFile(const char* path, Password& password);

// Asks twice on the terminal, without echo, until both answers agree. False (with a message)
// when there is no terminal or no password is given.
bool AskNewPassword(Password& password);
