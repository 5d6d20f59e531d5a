// The start dialog, the frame of a whole Windows installer run: it reads the install script,
// runs the script's passes at their points, shows the text, the licence and the temporary-folder
// question, waits for Install (or presses it itself in the silent modes), extracts, and either
// closes or stays open on the message window with a "Close" button when errors were logged.
#include "driver/start_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include <cstring>

#include "driver/gui_run.h"
#include "driver/install_run.h"
#include "driver/localise_dialog.h"
#include "driver/sfx_settings.h"
#include "platform/system.h"
#include "platform/system_library.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "report/user_interface.h"
#include "resources/dialog_ids.h"

namespace {

// ---- opening ---------------------------------------------------------------------------------

// The rich-edit control takes the plain edit field's place, so that the message window can
// show bold coloured lines.
void ReplaceTextPane(HWND dialog) {
  HWND old = GetDlgItem(dialog, IDC_START_TEXT);
  RECT r;
  GetWindowRect(old, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  HWND rich = CreateWindowExA(
      0, "RichEdit", "",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL |
          ES_MULTILINE,
      r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, dialog,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_START_TEXT)), Gui().instance, nullptr);
  if (rich == nullptr) return;
  SetWindowPos(rich, old, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  DestroyWindow(old);
  SendMessageA(rich, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), 0);
  SendMessageA(rich, EM_EXLIMITTEXT, 0, 4194304);
}

// Folder completion in the destination box's edit field, where the shell offers it.
void AddFolderCompletion(HWND dialog) {
  if (IsNtPlatform() < 5) return;
  using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
  static AutoComplete complete = reinterpret_cast<AutoComplete>(
      SystemLibraryFunction(Gui().shlwapi, "SHAutoComplete"));
  if (complete == nullptr) return;
  HWND box = GetDlgItem(dialog, IDC_START_DESTINATION);
  char name[16];
  HWND edit = box;
  if (GetClassNameA(box, name, sizeof name) == 0 || lstrcmpiA(name, "EDIT") != 0)
    edit = FindWindowExA(box, nullptr, "EDIT", nullptr);
  if (edit != nullptr) complete(edit, 0x10);  // SHACF_FILESYS_DIRS
}

void ShowHelpText(HWND dialog) {
  char help[6 * 257 + 1] = {};
  size_t at = 0;
  for (int id = kMsgHelp1; id <= kMsgHelp6; ++id) {
    const char* part = LoadText(id);
    help[at++] = ' ';
    size_t length = std::strlen(part);
    std::memcpy(help + at, part, length);
    at += length;
  }
  help[at] = 0;
  if (CurrentSettings().silentMode == 0)
    Gui().textView.Show(Gui().instance, GetDlgItem(dialog, IDC_START_TEXT), help);
}

void ShowMessageBox(HWND owner, const char* text) {
  MessageBoxA(owner, text, LoadText(kMsgErrorCaption), MB_ICONEXCLAMATION);
}

// The start dialog's part of the install run: the text pane, the licence dialog, the controls
// that are locked while the run works in the destination.
class DialogFrontEnd : public InstallFrontEnd {
 public:
  void ShowHelp() override {
    if (!Gui().logShown) ShowHelpText(Gui().mainDialog);
  }
  void ShowScriptText(const char* text) override {
    GuiRun& gui = Gui();
    if (text != nullptr)
      gui.textView.Show(gui.instance, GetDlgItem(gui.mainDialog, IDC_START_TEXT), text);
  }
  bool AskLicence(InstallRun& run) override {
    GuiRun& gui = Gui();
    return DialogBoxParamA(gui.instance, "LICENSEDLG", gui.mainDialog, LicenceDialogProc,
                           reinterpret_cast<LPARAM>(&run)) != 0;
  }
  void DestinationUnusable(const char* message) override {
    ShowMessageBox(Gui().mainDialog, message);
    ++Gui().errorLines;
  }
  void BeginInstall() override {
    HWND dialog = Gui().mainDialog;
    Gui().extracting = true;
    EnableWindow(GetDlgItem(dialog, IDC_START_BROWSE), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_START_DESTINATION), FALSE);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  }
  void EndInstall() override {
    EnableWindow(GetDlgItem(Gui().mainDialog, IDOK), TRUE);
    Gui().extracting = false;
  }
  int ErrorLines() override { return Gui().errorLines; }
};

InstallRun& RunOf(HWND dialog) {
  return *reinterpret_cast<InstallRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// WM_INITDIALOG; false when the dialog has ended (licence declined, the temporary folder
// refused).
bool OpenStartDialog(HWND dialog, InstallRun& run) {
  GuiRun& gui = Gui();
  SfxSettings& settings = CurrentSettings();
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&run));
  gui.mainDialog = dialog;
  if (gui.icon != nullptr)
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gui.icon));
  if (gui.bitmap != nullptr)
    SendDlgItemMessageA(dialog, IDC_START_BITMAP, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(gui.bitmap));
  ReplaceTextPane(dialog);
  SendDlgItemMessageA(dialog, IDC_START_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  char here[1024];
  if (GetCurrentDirectoryA(sizeof here, here) == 0) here[0] = 0;
  SetDlgItemTextA(dialog, IDC_START_DESTINATION, here);
  AddFolderCompletion(dialog);
  gui.logShown = false;

  run.LoadScript();
  gui.hasScript = run.Script() != nullptr;
  run.Open();
  // Broken off before the dialog was ever used: the licence declined or the temporary
  // folder's question answered No. The dialog may never have been shown.
  if (gui.state != kActive) {
    EndDialog(dialog, 1);
    return false;
  }
  if (settings.silentMode == 2) EnableWindow(GetDlgItem(dialog, IDC_START_DESTINATION), FALSE);
  if (settings.tempMode) {
    EnableWindow(GetDlgItem(dialog, IDC_START_BROWSE), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_START_DESTINATION), FALSE);
  }
  if (settings.silentMode != 0) {
    // Silent: extraction runs before the dialog is ever shown; automatic: after it is.
    if (settings.silentMode == 1) {
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    } else {
      // The dialog manager would show the dialog only once its queue is idle, which the posted
      // Install would never let happen.
      ShowWindow(dialog, SW_SHOWNORMAL);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
  }
  return true;
}

// ---- Install ---------------------------------------------------------------------------------

void Install(HWND dialog, InstallRun& run) {
  GuiRun& gui = Gui();
  char destination[1024];
  GetDlgItemTextA(dialog, IDC_START_DESTINATION, destination, sizeof destination);
  if (gui.finished) {
    if (gui.fatalStop) gui.state = kClosing;
    EndDialog(dialog, 1);
    return;
  }
  HWND pane = GetDlgItem(dialog, IDC_START_TEXT);
  if (gui.errorLines == 0) {
    SendMessageA(pane, EM_SETSEL, 0, -1);
    SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
  }
  SetFocus(pane);
  if (!run.Install(destination)) {
    EndDialog(dialog, 0);
    return;
  }
  if (gui.errorLines == 0) {
    EndDialog(dialog, 1);
    return;
  }
  gui.finished = true;
  SetDlgItemTextA(dialog, IDOK, LoadText(kMsgClose));
  int code = Errors().exitCode;
  ShowMessageBox(dialog, LoadText(code == kExitCreate ? kMsgCreateErrorsSummary
                                  : code == kExitCrc  ? kMsgCorruptSummary
                                                     : kMsgErrorsSummary));
}

void Cancel(HWND dialog) {
  GuiRun& gui = Gui();
  if (gui.extracting) gui.state = kCancelRequested;
  // While extracting with errors logged the dialog stays: the run stops, the summary follows.
  if (!gui.extracting || gui.errorLines == 0) {
    gui.state = kClosing;
    EndDialog(dialog, 0);
  }
}

void Browse(HWND dialog) {
  BROWSEINFOA info{};
  info.hwndOwner = dialog;
  info.lpszTitle = LoadText(kMsgSelectFolder);
  info.ulFlags = 0x41;  // BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  if (list == nullptr) return;
  char folder[MAX_PATH];
  if (SHGetPathFromIDListA(list, folder)) SetDlgItemTextA(dialog, IDC_START_DESTINATION, folder);
  IMalloc* allocator;
  if (SUCCEEDED(SHGetMalloc(&allocator))) {
    allocator->Free(list);
    allocator->Release();
  }
}

}  // namespace

InstallFrontEnd& StartDialogFrontEnd() {
  static DialogFrontEnd frontEnd;
  return frontEnd;
}

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocaliseDialog(dialog, message, "STARTDLG");
  switch (message) {
    case WM_INITDIALOG:
      OpenStartDialog(dialog, *reinterpret_cast<InstallRun*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          Install(dialog, RunOf(dialog));
          return TRUE;
        case IDCANCEL:
          Cancel(dialog);
          return TRUE;
        case IDC_START_BROWSE:
          Browse(dialog);
          return TRUE;
      }
  }
  return FALSE;
}

INT_PTR CALLBACK LicenceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocaliseDialog(dialog, message, "LICENSEDLG");
  GuiRun& gui = Gui();
  switch (message) {
    case WM_INITDIALOG: {
      gui.licenceDialog = dialog;
      if (gui.bitmap != nullptr)
        SendDlgItemMessageA(dialog, IDC_LICENCE_BITMAP, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(gui.bitmap));
      SendDlgItemMessageA(dialog, IDC_LICENCE_TEXT, EM_EXLIMITTEXT, 0, 65536);
      SendDlgItemMessageA(dialog, IDC_LICENCE_TEXT, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
      const char* text = reinterpret_cast<InstallRun*>(lParam)->ReadLicence();
      if (text == nullptr) {
        gui.licenceDialog = nullptr;
        EndDialog(dialog, 1);  // no licence in the script
        return TRUE;
      }
      gui.licenceView.Show(gui.instance, GetDlgItem(dialog, IDC_LICENCE_TEXT), text);
      FreeLicenceText();
      // The dialog manager selects the whole text of an edit field it gives the focus to: the
      // plain pane gets the focus here, with the caret at the top.
      HWND pane = GetDlgItem(dialog, IDC_LICENCE_TEXT);
      if ((GetWindowLongA(pane, GWL_STYLE) & WS_VISIBLE) == 0) return TRUE;
      SendMessageA(pane, EM_SETSEL, 0, 0);
      SetFocus(pane);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        gui.licenceDialog = nullptr;
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
      }
  }
  return FALSE;
}
