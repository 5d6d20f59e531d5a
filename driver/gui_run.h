// GuiRun: what the Windows installer's dialogs share during one run: the windows and pictures,
// the run state that Cancel changes while the extraction runs inside the start dialog, the
// password asked once per run, and the two text panes.
#pragma once
#include <windows.h>

#include "crypt/password.h"
#include "textview/html_view.h"

enum RunState : int {
  kActive = 0,           // the run goes on
  kCancelRequested = 1,  // the user broke off
  kClosing = 2,          // the start dialog is being closed
};

struct GuiRun {
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
  HWND mainDialog = nullptr;  // owner of every prompt while it exists
  HWND licenceDialog = nullptr;
  HMODULE shlwapi = nullptr;  // from the system folder; SHAutoComplete is looked up in it
  RunState state = kActive;
  int errorLines = 0;
  bool finished = false;    // ended with errors or by a fatal stop: the button reads "Close"
  bool extracting = false;  // between Install's start and end
  bool fatalStop = false;
  bool logShown = false;    // the text pane has become the message window
  Password password;
  bool hasScript = false;   // the program's archive has an install script
  HtmlView textView;
  HtmlView licenceView;
};

GuiRun& Gui();

// The end of a run stopped by a fatal error, after the user has read the message window: cleans
// up and ends the process with the error reporter's code.
[[noreturn]] void FinishFatalRun();
// The clean-up shared by every way out: temporary folder, password, script, pictures.
void CleanUpRun();
