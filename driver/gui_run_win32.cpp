// The record the Windows installer's dialogs share, and the clean-up of every way out of a run.
#include "driver/gui_run.h"

#include "driver/install_run.h"
#include "report/error_reporter.h"

GuiRun& Gui() {
  static GuiRun run;
  return run;
}

void CleanUpRun() {
  GuiRun& gui = Gui();
  InstallRun::CleanUp();
  gui.password.Clear();
  if (gui.icon != nullptr) DestroyIcon(gui.icon);
  if (gui.bitmap != nullptr) DeleteObject(gui.bitmap);
  gui.icon = nullptr;
  gui.bitmap = nullptr;
}

void FinishFatalRun() {
  CleanUpRun();
  Gui().state = kClosing;
  ExitProcess(static_cast<UINT>(Errors().exitCode));
}
