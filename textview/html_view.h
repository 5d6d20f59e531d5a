// HtmlView: shows a text over a dialog pane, as HTML in a browser window when one can be made,
// or as plain text in the pane itself.
#pragma once
#include <windows.h>

class HtmlView {
 public:
  HtmlView();
  ~HtmlView();
  void Show(HINSTANCE moduleHandle, HWND pane, const char* text);  // HTML over the pane, or plain text in it
  void DestroyHostWindow();
};
