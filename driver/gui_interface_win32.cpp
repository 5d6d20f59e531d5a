// The message window, the progress bar and the prompts of the Windows installer.
#include "driver/gui_interface.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>
#include <commdlg.h>
#include <cderr.h>

#include <cstring>

#include "driver/copy_cut.h"
#include "driver/gui_run.h"
#include "driver/localise_dialog.h"
#include "driver/sfx_settings.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "report/messages.h"
#include "resources/dialog_ids.h"

namespace {

// ---- message window --------------------------------------------------------------------------

void AppendLine(const char* text, bool error) {
  // Appends one line to the start dialog's text pane, in bold dark red for an error. It does
  // nothing while the main dialog does not exist, cuts the text to 1023 bytes and follows it with
  // CR LF.
  GuiRun& gui = Gui();
  HWND dialog = gui.mainDialog;
  if (dialog == nullptr) return;
  HWND pane = GetDlgItem(dialog, IDC_START_TEXT);
  if (!gui.logShown) {
    // The first line replaces the help or script text.
    gui.textView.DestroyHostWindow();
    ShowWindow(pane, SW_SHOW);
    SendMessageA(pane, EM_SETSEL, 0, -1);
    SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    gui.logShown = true;
  }
  // A position beyond any text length puts the caret at the end, so the line is appended after
  // everything already shown.
  SendMessageA(pane, EM_SETSEL, 100000000, 100000000);
  CHARFORMATA format{};
  format.cbSize = sizeof format;
  SendMessageA(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.bPitchAndFamily = 0;
  // A plain line applies only the bold flag, so its bold state comes from the pane's default
  // format; an error line also sets the colour.
  format.dwMask = CFM_BOLD;
  if (error) {
    format.dwEffects &= ~CFE_AUTOCOLOR;
    format.dwEffects |= CFE_BOLD;
    format.crTextColor = RGB(160, 0, 0);
    format.dwMask |= CFM_COLOR;
  }
  SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  char line[1024];
  CopyCut(line, sizeof line, text);
  SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line));
  SendMessageA(pane, EM_SETSEL, 100000000, 100000000);
  // The format goes back to plain before the line end is inserted, so the next line does not start
  // in bold red.
  if (error) {
    format.dwEffects |= CFE_AUTOCOLOR;
    format.dwEffects &= ~CFE_BOLD;
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}

// ---- replace and rename prompts --------------------------------------------------------------

struct ReplaceRequest {
  const char* name;
  uint32_t newSize;
  uint32_t newDosTime;
};

// "modified on <date> <time>" for a system time.
void ShowTime(HWND dialog, int id, const SYSTEMTIME& time) {
  char date[50], clock[50], line[256];
  // A failed format leaves that part empty, so the line still shows whatever parts did format.
  if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof date) == 0) date[0] = 0;
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof clock) == 0)
    clock[0] = 0;
  FormatMessageText(line, sizeof line, "%s %s %s", LoadText(kMsgModifiedOn), date, clock);
  SetDlgItemTextA(dialog, id, line);
}

void ShowSize(HWND dialog, int id, uint32_t size) {
  char number[32], line[128];
  FormatSizeNumber(size, number);
  FormatMessageText(line, sizeof line, "%s %s", number, LoadText(kMsgBytes));
  SetDlgItemTextA(dialog, id, line);
}

// Fills the replace prompt with the name in backslash form, the existing file's icon, time and
// size read from the disk, and then the new file's time and size. When the file cannot be found,
// only the name and the old icon are shown.
void OpenReplaceDialog(HWND dialog, const ReplaceRequest& request) {
  char name[1024];
  CopyCut(name, sizeof name, request.name);
  for (char* p = name; *p != 0; ++p)
    if (*p == '/') *p = '\\';
  SetDlgItemTextA(dialog, IDC_REPLACE_NAME, name);
  SHFILEINFOA info{};
  SHGetFileInfoA(name, 0, &info, sizeof info, SHGFI_ICON);
  if (info.hIcon != nullptr) SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(name, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  FindClose(find);
  FILETIME local;
  SYSTEMTIME time;
  // The stored time is converted to local time before it is shown.
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time))
    ShowTime(dialog, IDC_REPLACE_OLD_TIME, time);
  bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder) ShowSize(dialog, IDC_REPLACE_OLD_SIZE, found.nFileSizeLow);
  // The new entry shows the same icon, taken from the existing file.
  if (info.hIcon != nullptr) SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);
  FILETIME newTime;
  // The DOS value holds the date in its high word and the time in its low word.
  if (DosDateTimeToFileTime(HIWORD(request.newDosTime), LOWORD(request.newDosTime), &newTime) &&
      FileTimeToSystemTime(&newTime, &time))
    ShowTime(dialog, IDC_REPLACE_NEW_TIME, time);
  // For a folder, the new size is shown only when it is not zero.
  if (!folder || request.newSize != 0) ShowSize(dialog, IDC_REPLACE_NEW_SIZE, request.newSize);
}

// Escape or the close box arrive as IDCANCEL and count as the Cancel button. Commands outside the
// button range go to default handling. The old icon set at init is destroyed once, before the
// dialog ends with the button's id as its result.
INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocaliseDialog(dialog, message, "REPLACEFILEDLG");
  switch (message) {
    case WM_INITDIALOG:
      OpenReplaceDialog(dialog, *reinterpret_cast<const ReplaceRequest*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id == IDCANCEL) id = IDC_REPLACE_CANCEL;
      if (id < IDC_REPLACE_YES || id > IDC_REPLACE_CANCEL) return FALSE;
      HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0));
      if (icon != nullptr) DestroyIcon(icon);
      EndDialog(dialog, id);
      return TRUE;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocaliseDialog(dialog, message, "RENAMEDLG");
  switch (message) {
    case WM_INITDIALOG:
      // lParam is the caller's 80-byte name buffer, shown in both fields and kept with the window
      // so that OK can write the edited name back. The 80 below must match that buffer.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SetDlgItemTextA(dialog, IDC_RENAME_FROM, reinterpret_cast<const char*>(lParam));
      SetDlgItemTextA(dialog, IDC_RENAME_TO, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
        GetDlgItemTextA(dialog, IDC_RENAME_TO, name, 80);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
  }
  return FALSE;
}

// ---- password and next-volume prompts --------------------------------------------------------

struct PasswordRequest {
  const char* fileName;
  Password* password;
};

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocaliseDialog(dialog, message, "GETPASSWORD1");
  switch (message) {
    case WM_INITDIALOG:
      // lParam is only given with WM_INITDIALOG, so the request is kept with the window for the OK
      // handler.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SetDlgItemTextA(dialog, IDC_PASSWORD_FILE, reinterpret_cast<PasswordRequest*>(lParam)->fileName);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* request = reinterpret_cast<PasswordRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
        // The typed text goes straight into the run's password buffer, at most Password::kSize
        // bytes including its terminator.
        GetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, request->password->Buffer(), Password::kSize);
        // The field held the password: cleared before the dialog goes away.
        SetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, "");
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
  }
  return FALSE;
}

// Lets the user pick the next volume with the open-file dialog and writes the choice into the
// prompt's name field. name is a 1024-byte buffer that the dialog edits in place.
void BrowseForVolume(HWND dialog, char* name) {
  // The filter: the volume's own name part twice, then "All files" and "*", double-terminated.
  char filter[1200];
  const char* base = name;
  for (const char* p = name; *p != 0; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  size_t at = 0;
  for (int copy = 0; copy < 2; ++copy) {
    size_t length = strnlen(base, 500);
    std::memcpy(filter + at, base, length);
    at += length;
    filter[at++] = 0;
  }
  const char* all = LoadText(kMsgAllFiles);
  size_t length = strnlen(all, 255);
  std::memcpy(filter + at, all, length);
  at += length;
  filter[at++] = 0;
  std::memcpy(filter + at, "*\0", 3);
  char folder[1024];
  bool hasFolder = base != name;
  // A name without a folder part starts the dialog in the current folder; with one, no starting
  // folder is set and the dialog goes by the name.
  if (!hasFolder && GetCurrentDirectoryA(sizeof folder, folder) == 0) folder[0] = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    OPENFILENAMEA open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = dialog;
    open.lpstrFilter = filter;
    open.lpstrFile = name;
    open.nMaxFile = 1024;
    open.lpstrTitle = LoadText(kMsgNextVolume);
    open.lpstrInitialDir = hasFolder ? nullptr : folder;
    open.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
    if (GetOpenFileNameA(&open)) {
      SetDlgItemTextA(dialog, IDC_VOLUME_NAME, name);
      return;
    }
    // Only a name the dialog rejects as invalid is cleared and tried once more. Cancel and any
    // other error end the browse with the field unchanged.
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return;
    name[0] = 0;
  }
}

INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocaliseDialog(dialog, message, "ASKNEXTVOL");
  switch (message) {
    case WM_INITDIALOG:
      // lParam is AskNextVolume's 1024-byte copy, kept with the window for the OK handler, which
      // reads the field into it.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SetDlgItemTextA(dialog, IDC_VOLUME_NAME, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      char* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
      switch (LOWORD(wParam)) {
        case IDOK:
          GetDlgItemTextA(dialog, IDC_VOLUME_NAME, name, 1024);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case IDC_VOLUME_BROWSE: {
          // The choice reaches the caller only through the name field, which OK then reads.
          char chosen[1024];
          GetDlgItemTextA(dialog, IDC_VOLUME_NAME, chosen, sizeof chosen);
          BrowseForVolume(dialog, chosen);
          return TRUE;
        }
      }
    }
  }
  return FALSE;
}

}  // namespace

// ---- the seam --------------------------------------------------------------------------------

void FormatSizeNumber(uint32_t size, char* out) {
  // The user's thousands separator is looked up once and kept in the static buffer. Only its first
  // byte is used, and ',' is used when the lookup fails.
  static char separator[8] = {};
  if (separator[0] == 0 && GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator,
                                          sizeof separator) == 0)
    separator[0] = ',';
  separator[1] = 0;
  char digits[16];
  // The number is first printed as plain digits, which GetNumberFormatA then groups by three with
  // no decimals: 1234567 becomes "1,234,567" with ','.
  FormatMessageText(digits, sizeof digits, "%d", static_cast<int>(size));
  NUMBERFMTA format{};
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  format.lpDecimalSep = const_cast<char*>(".");
  format.lpThousandSep = separator;
  format.NegativeOrder = 1;
  // The output is limited to 21 bytes, 20 characters and a terminator; if formatting fails, the
  // plain digits are copied instead.
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, out, 21) == 0)
    CopyCut(out, 21, digits);
}

void WindowsInterface::LogLine(const char* text) { AppendLine(text, false); }

void WindowsInterface::LogErrorLine(const char* text) {
  // An empty text is ignored and not counted; a null text adds to the error count without showing
  // a line.
  if (text != nullptr && text[0] == 0) return;
  if (text != nullptr) AppendLine(text, true);
  ++Gui().errorLines;
}

bool WindowsInterface::AnnounceFile(const char* name, bool skipped) {
  char line[1024];
  FormatMessageText(line, sizeof line, LoadText(skipped ? kMsgSkipping : kMsgExtracting), name);
  LogLine(line);
  // One pending message is handled per file, so a click on Cancel can change the state before the
  // answer is read.
  DispatchOneMessage();
  return Gui().state == kActive;
}

void WindowsInterface::ShowProgress(int percent) {
  if (Gui().mainDialog != nullptr)
    SendDlgItemMessageA(Gui().mainDialog, IDC_START_PROGRESS, PBM_SETPOS, percent, 0);
  DispatchOneMessage();
}

bool WindowsInterface::IsRunActive() { return Gui().state == kActive; }

void WindowsInterface::RequestCancel() { Gui().state = kCancelRequested; }

void WindowsInterface::DispatchOneMessage() {
  MSG message;
  // Peeking first keeps the call from blocking on an empty queue. GetMessageA then removes that
  // message, and WM_QUIT or an error is not dispatched.
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
  if (GetMessageA(&message, nullptr, 0, 0) <= 0) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

bool WindowsInterface::AskRetry(const char* text, const char* caption) {
  return MessageBoxA(Gui().mainDialog, text, caption, MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
}

char WindowsInterface::AskReplace(char* name, size_t nameSize, uint32_t newSize,
                                  uint32_t newDosTime) {
  SfxSettings& settings = CurrentSettings();
  GuiRun& gui = Gui();
  ReplaceRequest request{name, newSize, newDosTime};
  for (;;) {
    INT_PTR choice;
    // Standing answers skip the dialog, and replaceAll wins when both are set. The loop repeats
    // only when the rename prompt is cancelled.
    if (settings.replaceAll)
      choice = IDC_REPLACE_YES;
    else if (settings.skipAll)
      choice = IDC_REPLACE_NO;
    else
      choice = DialogBoxParamA(gui.instance, "REPLACEFILEDLG", gui.mainDialog, ReplaceDialogProc,
                               reinterpret_cast<LPARAM>(&request));
    switch (choice) {
      case IDC_REPLACE_YES_TO_ALL:
        settings.replaceAll = true;
        // fall through
      case IDC_REPLACE_YES:
        ClearAttributes(name, nullptr);
        return 'Y';
      case IDC_REPLACE_NO_TO_ALL:
        settings.skipAll = true;
        // fall through
      case IDC_REPLACE_NO:
        return 'N';
      case IDC_REPLACE_RENAME: {
        // The rename prompt edits an 80-byte copy, so a longer name is cut to 79 bytes. The result
        // is copied back, cut to nameSize.
        char newName[80];
        CopyCut(newName, sizeof newName, name);
        if (DialogBoxParamA(gui.instance, "RENAMEDLG", gui.mainDialog, RenameDialogProc,
                            reinterpret_cast<LPARAM>(newName)) == 1) {
          CopyCut(name, nameSize, newName);
          return 'R';
        }
        continue;  // Cancel in the rename prompt asks the replace question again
      }
      default:
        // Cancel, and a dialog that could not be shown: the run stops rather than guessing.
        gui.state = kCancelRequested;
        return 'C';
    }
  }
}

bool WindowsInterface::AskPassword(const char* fileName, Password& password) {
  GuiRun& gui = Gui();
  // The password is asked for once per run and kept in the run's state, and later files reuse it
  // without a prompt. OK on an empty field returns false without cancelling, so the next file asks
  // again.
  if (gui.password.IsEmpty()) {
    PasswordRequest request{fileName, &gui.password};
    if (DialogBoxParamA(gui.instance, "GETPASSWORD1", gui.mainDialog, PasswordDialogProc,
                        reinterpret_cast<LPARAM>(&request)) != 1) {
      // Cancel forgets any password and stops the run.
      gui.password.Clear();
      password.Clear();
      gui.state = kCancelRequested;
      return false;
    }
  }
  password.CopyFrom(gui.password);
  return !password.IsEmpty();
}

int WindowsInterface::AskNextVolume(char* name, size_t size) {
  // The dialog edits a copy, so the caller's name changes only on OK, and is then cut to size.
  char edited[1024];
  CopyCut(edited, sizeof edited, name);
  GuiRun& gui = Gui();
  if (DialogBoxParamA(gui.instance, "ASKNEXTVOL", gui.mainDialog, NextVolumeDialogProc,
                      reinterpret_cast<LPARAM>(edited)) != 1)
    return 0;
  CopyCut(name, size, edited);
  return 1;
}

void WindowsInterface::FatalStop() {
  GuiRun& gui = Gui();
  // The run is marked finished and stopped, and OK becomes an enabled Close button.
  gui.finished = true;
  HWND dialog = gui.mainDialog;
  if (dialog != nullptr) SetDlgItemTextA(dialog, IDOK, LoadText(kMsgClose));
  gui.extracting = false;
  gui.fatalStop = true;
  if (dialog != nullptr) {
    EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    // With no script and no message shown there is nothing to read, so the dialog is closed at
    // once, as if Close were pressed.
    if (!gui.hasScript && !gui.logShown) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    // The user reads the messages and presses Close (or Cancel).
    MSG message;
    while (gui.state != kClosing && GetMessageA(&message, nullptr, 0, 0) > 0) {
      // IsDialogMessageA gives the dialog its keyboard handling, such as Tab and Enter, within
      // this loop.
      if (IsDialogMessageA(dialog, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  // The dialog procedure cannot be unwound through: the run ends here.
  FinishFatalRun();
}

void WindowsInterface::SetCaption(int window, const char* text) {
  // The licence window's caption goes to the licence dialog; every other window id sets the main
  // dialog's caption. Nothing happens while the target does not exist.
  HWND target = window == kLicenceWindow ? Gui().licenceDialog : Gui().mainDialog;
  if (target != nullptr) SetWindowTextA(target, text);
}

void WindowsInterface::SetDestinationItems(const char* shown, const char* first,
                                           const char* second) {
  HWND dialog = Gui().mainDialog;
  if (dialog == nullptr) return;
  // The shown folder becomes the combo box's text. first and second are added to its list only
  // when non-empty, so at most two choices appear.
  SetDlgItemTextA(dialog, IDC_START_DESTINATION, shown);
  if (first != nullptr && first[0] != 0)
    SendDlgItemMessageA(dialog, IDC_START_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first));
  if (second != nullptr && second[0] != 0)
    SendDlgItemMessageA(dialog, IDC_START_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(second));
}

bool WindowsInterface::AskYesNo(const char* text, const char* title) {
  return MessageBoxA(Gui().mainDialog, text, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void WindowsInterface::ShowText(int window, const char* text) {
  GuiRun& gui = Gui();
  // Licence text goes to the licence dialog's text control. Any other window's text goes to the
  // start pane's view, which AppendLine removes when the first log line arrives.
  if (window == kLicenceWindow) {
    HWND dialog = Gui().licenceDialog;
    if (dialog != nullptr) gui.licenceView.Show(gui.instance, GetDlgItem(dialog, IDC_LICENCE_TEXT), text);
  } else if (gui.mainDialog != nullptr) {
    gui.textView.Show(gui.instance, GetDlgItem(gui.mainDialog, IDC_START_TEXT), text);
  }
}
