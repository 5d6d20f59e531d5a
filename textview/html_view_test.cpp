// HtmlView over an edit pane: what the pane shows when the browser cannot be used. Windows
// only, and a window needs a display (the Wine runs are made under Xvfb). Which cases run
// depends on whether the browser control can be created: the Windows test run is made once
// with the control (which under Wine has no engine and never yields a document) and once with
// it switched off by Wine's configuration.
#ifdef _WIN32
#include "textview/html_view.h"

#include <gtest/gtest.h>
#include <ole2.h>

#include <string>

#include "tests/support/fake_browser_control.h"
#include "textview/browser_site.h"

namespace {

std::string PaneText(HWND pane) {
  char text[1024] = "";
  GetWindowTextA(pane, text, sizeof text);
  return text;
}

bool IsShown(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0; }

class HtmlViewTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(dialog, nullptr);
    pane = CreateWindowExA(0, "EDIT", "old text", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 20,
                           300, 200, dialog, reinterpret_cast<HMENU>(103),
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(pane, nullptr);
  }
  void TearDown() override { DestroyWindow(dialog); }

  HWND dialog = nullptr;
  HWND pane = nullptr;
};

TEST_F(HtmlViewTest, PlainRenderingInThePaneWithoutTheBrowser) {
  if (BrowserControlExists()) GTEST_SKIP() << "runs with the browser control switched off";
  struct Case {
    const char* text;
    const char* pane;
  };
  const Case cases[] = {
      // Empty lines become single line breaks, single line breaks join lines.
      {"Hello\r\n\r\nWorld", "Hello\r\nWorld"},
      {"one\r\ntwo  three", "one two three"},
      {"<p>One</p>Two<br>Three", "One\r\n\r\nTwo\r\nThree"},
      {"  <HTML><b>Bold</b> &amp; more</HTML>", " Bold more"},
      {"", ""},
  };
  HtmlView view;
  for (const Case& c : cases) {
    view.Show(GetModuleHandleA(nullptr), pane, c.text);
    EXPECT_FALSE(view.loaded) << c.text;
    EXPECT_EQ(view.hostWindow, nullptr) << c.text;
    EXPECT_EQ(view.site, nullptr) << c.text;  // made by the host window, released with it
    EXPECT_TRUE(IsShown(pane)) << c.text;
    EXPECT_EQ(PaneText(pane), c.pane) << c.text;
  }
  EXPECT_TRUE(view.oleInitialized);
  view.DestroyHostWindow();  // nothing to destroy
  EXPECT_EQ(PaneText(pane), "");
}

TEST_F(HtmlViewTest, PlainRenderingWhenTheControlYieldsNoDocument) {
  if (!BrowserControlExists()) GTEST_SKIP() << "needs the browser control";
  // Wine's control without its engine never makes a document: Show falls back after its wait.
  HtmlView view;
  view.Show(GetModuleHandleA(nullptr), pane, "<b>Bold</b>\r\ntext");
  EXPECT_FALSE(view.loaded);
  EXPECT_EQ(view.hostWindow, nullptr);
  EXPECT_EQ(view.site, nullptr);
  EXPECT_EQ(view.browser, nullptr);
  EXPECT_TRUE(IsShown(pane));
  EXPECT_EQ(PaneText(pane), "Bold text");
}

// The host window's size reaches the control; its destruction closes the control.
TEST_F(HtmlViewTest, HostWindowSizesAndClosesTheControl) {
  if (BrowserControlExists()) GTEST_SKIP() << "runs with the browser control switched off";
  HtmlView view;
  view.Show(GetModuleHandleA(nullptr), pane, "text");  // registers the window class
  HWND host = CreateWindowExA(0, kHtmlViewClassName, "", WS_CHILD, 0, 0, 100, 80, dialog,
                              nullptr, GetModuleHandleA(nullptr), &view);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(view.site, nullptr);  // a site even without a control
  EXPECT_EQ(view.site->control, nullptr);
  EXPECT_FALSE(view.loaded);
  FakeControl control;
  view.site->control = &control;
  control.AddRef();  // the test's own reference
  SetWindowPos(host, nullptr, 0, 0, 250, 150, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_GE(control.resizes, 1);
  EXPECT_EQ(control.lastPosition.right, 250);
  EXPECT_EQ(control.lastPosition.bottom, 150);
  EXPECT_EQ(control.lastClip.right, 250);
  view.hostWindow = host;
  DestroyWindow(host);
  EXPECT_TRUE(control.deactivated);
  EXPECT_EQ(control.references, 1u);
  EXPECT_EQ(view.site, nullptr);
  EXPECT_EQ(view.hostWindow, nullptr);  // no stale handle left behind
}

}  // namespace
#endif  // _WIN32
