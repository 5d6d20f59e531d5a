// Dialog localisation: a translated caption and control texts from the message block, an
// optional resize of the dialog and its controls by two percentages, and right-to-left layout.
#include "driver/localise_dialog.h"

#include <cstdlib>
#include <cstring>

#include "driver/message_table.h"

namespace {

// The size entry "W*H" of a dialog; 100 and 100 without one.
void ReadSizeEntry(const char* name, int* width, int* height) {
  // With an empty text and the dialog's name as section, the key hashes only '$' and the name. The
  // dialog's own entry therefore holds its size, for example "120*110".
  char text[256];
  Translate("", text, sizeof text, name, kDialogText);
  *width = 100;
  *height = 100;
  // With no entry the text stays empty, so no '*' is found and both values stay at 100.
  const char* star = std::strchr(text, '*');
  if (star == nullptr) return;
  *width = std::atoi(text);
  *height = std::atoi(star + 1);
}

void TranslateWindowText(HWND window, const char* name) {
  char text[1024];
  // A zero length, whether the text is empty or the call failed, skips the lookup, so empty texts
  // are never translated.
  if (GetWindowTextA(window, text, sizeof text) == 0) return;
  Translate(text, text, sizeof text, name, kDialogText);
  SetWindowTextA(window, text);
}

void LocaliseOpening(HWND dialog, const char* name) {
  int w, h;
  ReadSizeEntry(name, &w, &h);
  // Nothing is moved unless a percentage differs from 100.
  bool resized = w != 100 || h != 100;
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
  // The frame is the outer size minus the client size. The new outer size is the scaled client
  // plus this unchanged frame: a client 400 wide at 120% with frameX 10 becomes 490.
  int frameX = window.right - window.left + 1 - clientWidth;
  int frameY = window.bottom - window.top + 1 - clientHeight;
  if (resized)
    SetWindowPos(dialog, nullptr, 0, 0, clientWidth * w / 100 + frameX,
                 clientHeight * h / 100 + frameY, SWP_NOZORDER | SWP_NOMOVE);
  TranslateWindowText(dialog, name);
  // Child offsets are measured from the window's top edge less this adjusted frame, so the caption
  // height stays out of the scaling.
  frameY -= GetSystemMetrics(SM_CYDLGFRAME);
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  // At most 512 children are visited. The walk ends when the sibling list runs out or wraps back
  // to the first child.
  for (int count = 0; child != nullptr && count < 512; ++count) {
    TranslateWindowText(child, name);
    if (resized) {
      RECT r;
      GetWindowRect(child, &r);
      SetWindowPos(child, nullptr, (r.left - window.left - frameX / 2) * w / 100,
                   (r.top - window.top - frameY) * h / 100, (r.right - r.left + 1) * w / 100,
                   (r.bottom - r.top + 1) * h / 100, SWP_NOZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

}  // namespace

void LocaliseDialog(HWND dialog, UINT message, const char* name) {
  // The extended style is added when WM_SETFONT arrives and the loaded block has chosen
  // right-to-left. Without a block, rightToLeft stays false.
  if (message == WM_SETFONT && Messages().rightToLeft) {
    LONG style = GetWindowLongA(dialog, GWL_EXSTYLE);
    SetWindowLongA(dialog, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
  } else if (message == WM_INITDIALOG) {
    LocaliseOpening(dialog, name);
  }
}
