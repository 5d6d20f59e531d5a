// The self-extractor programs `vop a --sfx` joins an archive to. A kind names one of the stubs
// that are installed next to vop; anything else is the path of a stub.
#pragma once
#include <string>

// Whether the word names a kind: "windows" (the GUI installer), "windows-console" or "posix".
bool IsStubKind(const std::string& word);

// The stub vop uses when --sfx has no value: the installer for the system vop runs on.
const char* DefaultStubKind();

// The path of the stub of a kind, next to vop's own file. False with a message when the file is
// not there.
bool FindStub(const std::string& kind, std::string& path, std::string& error);
