// kelvox-sfx.exe: the Windows installer. Finds the archive joined to its own file and runs the
// whole installation inside the modal start dialog (script passes, licence, extraction,
// shortcuts); afterwards it starts the Setup programs of a run without errors, removes the
// temporary folder and ends with the error reporter's code (255 for a run the user broke off).
#include <windows.h>
#include <commctrl.h>

#include "driver/gui_interface.h"
#include "driver/gui_run.h"
#include "driver/install_run.h"
#include "driver/message_table.h"
#include "driver/sfx_run.h"
#include "driver/sfx_start.h"
#include "driver/start_dialog.h"
#include "platform/system_library.h"
#include "report/error_reporter.h"
#include "report/user_interface.h"
#include "resources/dialog_ids.h"

int main() {
  // Before any library is loaded: nothing from the program's own folder.
  RestrictLibrarySearch();
  InstallErrorReporter();
  WindowsInterface ui;
  SetUserInterface(&ui);
  GuiRun& gui = Gui();

  StartRun(GetCommandLineA());
  gui.instance = GetModuleHandleA(nullptr);
  gui.icon = LoadIconA(gui.instance, MAKEINTRESOURCEA(IDI_INSTALLER));
  gui.bitmap = LoadBitmapA(gui.instance, MAKEINTRESOURCEA(IDB_SIDE_BITMAP));
  if (FindResourceA(gui.instance, "RTL", RT_DIALOG) != nullptr)
    Messages().rightToLeft = true;
  void* richEdit32 = LoadSystemLibrary("riched32.dll");
  void* richEdit20 = LoadSystemLibrary("riched20.dll");
  gui.shlwapi = static_cast<HMODULE>(LoadSystemLibrary("shlwapi.dll"));
  InitCommonControls();
  INITCOMMONCONTROLSEX controls{sizeof controls, 0x7FF};
  InitCommonControlsEx(&controls);

  InstallRun run(StartDialogFrontEnd(), InstallRunOptions(), CurrentRun().modulePath);
  // No window at all (no desktop, e.g. no display): a silent exit 0 would pass for success.
  if (DialogBoxParamA(gui.instance, "STARTDLG", nullptr, StartDialogProc,
                      reinterpret_cast<LPARAM>(&run)) == -1 ||
      gui.mainDialog == nullptr) {
    Errors().RecordError(kExitFatal);
    static const char kNoWindow[] = "kelvox-sfx: cannot create the installer's window\r\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kNoWindow, sizeof kNoWindow - 1, &written, nullptr);
    FinishFatalRun();
  }

  gui.mainDialog = nullptr;
  run.Finish();
  gui.textView.DestroyHostWindow();
  gui.licenceView.DestroyHostWindow();
  FreeSystemLibrary(richEdit20);
  FreeSystemLibrary(richEdit32);
  FreeSystemLibrary(gui.shlwapi);
  CleanUpRun();
  gui.state = kClosing;
  ExitProcess(static_cast<UINT>(Errors().exitCode));
}
