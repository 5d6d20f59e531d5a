// Dialog localisation from the message block.
#pragma once
#include <windows.h>

// Translates and resizes a dialog when it opens and sets right-to-left layout (every dialog
// procedure passes each message here first).
void LocaliseDialog(HWND dialog, UINT message, const char* name);
