// The plain rendering of HtmlView: the text goes into the pane as it stands.
#include "textview/html_view.h"

HtmlView::HtmlView() = default;
HtmlView::~HtmlView() = default;

void HtmlView::Show(HINSTANCE, HWND pane, const char* text) { SetWindowTextA(pane, text); }

void HtmlView::DestroyHostWindow() {}
