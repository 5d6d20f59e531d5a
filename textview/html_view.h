// A text shown over a dialog's text pane: as HTML in the system's browser control, hosted in a
// child window placed exactly over the pane, or as plain text in the pane itself when the
// browser cannot be used. Windows only; other front ends show the plain rendering directly.
#pragma once
#include <windows.h>

class BrowserSite;
struct IWebBrowser2;

class HtmlView {
 public:
  HtmlView();
  ~HtmlView();
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;

  // Shows text (which must live until Show returns) over the pane, replacing what it showed.
  void Show(HINSTANCE moduleHandle, HWND pane, const char* text);
  // Removes the browser's window; the pane below becomes visible again once it is shown.
  void DestroyHostWindow();

  // State shared with the host window's procedure and the browser host (browser_site.h).
  HINSTANCE moduleHandle;  // owns the window class
  HWND hostWindow;         // the child window holding the browser, or null
  BrowserSite* site;       // the browser's container object, or null
  IWebBrowser2* browser;   // the browser control's main interface, or null
  const char* text;        // the text being shown; not owned
  bool oleInitialized;     // OleInitialize was called by this view
  bool loaded;             // the last Show got its document into the browser
};

// The host window's class name.
extern const char kHtmlViewClassName[];
