// Loading the system's own libraries without letting a planted copy in. An installer is started
// from download folders, where a file named like a system library may wait beside it: every
// library is therefore taken from the system folder by its full path, and the search path of
// the process is narrowed to that folder before anything else is loaded.
#pragma once

// Limits later library searches of the process to the system folder, where the system offers
// that (SetDefaultDllDirectories); call first thing at start-up.
void RestrictLibrarySearch();
// Loads the named library (for example "riched20.dll") from the system folder; null when it
// is not there. The handle is an HMODULE.
void* LoadSystemLibrary(const char* name);
void FreeSystemLibrary(void* library);
// The address of an exported function, or null.
void* SystemLibraryFunction(void* library, const char* name);
