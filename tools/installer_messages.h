// The translated texts of an installer for vop a --messages.
#pragma once
#include <string>

// Reads a filled translation template (vop messages) and builds its block in the code page.
// False after a message on standard error; warnings are printed too.
bool MakeMessageBlock(const char* templatePath, int codePage, std::string& block);
