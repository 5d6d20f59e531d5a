// HtmlView on Windows: the host window class, its procedure, and the plain rendering shown in
// the pane when the browser cannot be used (no control, NT 4 or earlier, or no document within
// the browser's wait).
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <cstring>

#include "platform/heap.h"
#include "textview/browser_site.h"
#include "textview/html_view.h"
#include "textview/text_conversion.h"

const char kHtmlViewClassName[] = "VopHtmlClassName";

namespace {

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    void* view = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  }
  HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_CREATE:
        CreateBrowser(view, window);
        break;
      case WM_SIZE:
        ResizeBrowser(view, LOWORD(lParam), HIWORD(lParam));
        break;
      case WM_DESTROY:
        CloseBrowser(view);
        // Destroyed with its dialog: the view must not keep a handle that may be reused.
        if (view->hostWindow == window) view->hostWindow = nullptr;
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A second registration fails harmlessly.
void RegisterHostClass(HINSTANCE moduleHandle) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = HostWindowProc;
  windowClass.hInstance = moduleHandle;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kHtmlViewClassName;
  RegisterClassExA(&windowClass);
}

// The pane shows text as plain text: a plain text goes through HTML first, so that its empty
// lines and blank runs are rendered the way the browser would.
void ShowPlain(HWND pane, const char* text) {
  size_t length = std::strlen(text);
  char* html = static_cast<char*>(HeapTryAllocate(PlainToHtmlBufferSize(length)));
  if (html == nullptr) return;
  std::memcpy(html, text, length + 1);
  if (!LooksLikeHtml(html)) PlainToHtml(html);
  char* plain = HtmlToPlain(html);
  if (plain != nullptr) SetWindowTextA(pane, plain);
  HeapRelease(plain);
  HeapRelease(html);
}

}  // namespace

HtmlView::HtmlView()
    : moduleHandle(nullptr),
      hostWindow(nullptr),
      site(nullptr),
      browser(nullptr),
      text(nullptr),
      oleInitialized(false),
      loaded(false) {}

HtmlView::~HtmlView() {
  if (oleInitialized) OleUninitialize();
}

void HtmlView::Show(HINSTANCE module, HWND pane, const char* shownText) {
  if (!oleInitialized) {
    OleInitialize(nullptr);
    InitCommonControls();
    oleInitialized = true;
  }
  loaded = false;
  ShowWindow(pane, SW_HIDE);
  RegisterHostClass(module);
  moduleHandle = module;
  text = shownText != nullptr ? shownText : "";

  HWND parent = GetParent(pane);
  RECT rect;
  GetWindowRect(pane, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  DestroyHostWindow();
  // The browser is created and loaded inside this call (the window's WM_CREATE).
  hostWindow = CreateWindowExA(0, kHtmlViewClassName, "", WS_CHILD, rect.left + 1, rect.top,
                               rect.right - rect.left - 2, rect.bottom - rect.top, parent,
                               nullptr, moduleHandle, this);
  if (hostWindow != nullptr) {
    ShowWindow(hostWindow, SW_SHOW);
    UpdateWindow(hostWindow);
  }
  if (!loaded) {
    DestroyHostWindow();
    ShowWindow(pane, SW_SHOW);
    ShowPlain(pane, text);
  }
}

void HtmlView::DestroyHostWindow() {
  if (hostWindow != nullptr) {
    DestroyWindow(hostWindow);
    hostWindow = nullptr;
  }
}
