// The Windows installer's start dialog, the frame of a whole run, and its licence dialog.
#pragma once
#include <windows.h>

class InstallFrontEnd;

// Dialog procedures of the start and licence dialogs. Both take the InstallRun as their
// parameter.
INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LicenceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The start dialog's answers to the install run.
InstallFrontEnd& StartDialogFrontEnd();
