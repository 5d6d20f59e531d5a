// The browser control's container: which interfaces it offers, what each method answers, and
// what it does with the control when it is sized and closed. Windows only.
#ifdef _WIN32
#include "textview/browser_site.h"

#include <gtest/gtest.h>
#include <exdisp.h>
#include <ocidl.h>

#include <cstring>

#include "tests/support/fake_browser_control.h"
#include "textview/html_view.h"

namespace {

// A window whose client area is exactly the given size (no frame).
HWND MakeWindow(int width, int height) {
  // The predefined STATIC class needs no registration, and WS_POPUP adds no border or caption,
  // which lets the rectangle checks below compare client rectangles with the requested width and
  // height.
  return CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

bool SameRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
  return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

// Each test starts from a site with no host window and one reference. TearDown expects that
// reference to be the last, so a test that frees the site itself must set site to null, and a test
// that leaves an extra reference fails there.
class BrowserSiteTest : public testing::Test {
 protected:
  void SetUp() override { site = BrowserSite::Create(nullptr); }
  void TearDown() override {
    if (site != nullptr) {
      EXPECT_EQ(site->Release(), 0u);
    }
  }
  BrowserSite* site = nullptr;
};

// Every face must hand back its own base-class pointer and add exactly one reference, which the
// loop then gives back.
TEST_F(BrowserSiteTest, QueryInterfaceGivesEachFaceWithAReference) {
  struct Face {
    const IID* iid;
    void* expected;
  };
  const Face faces[] = {
      {&IID_IUnknown, static_cast<IOleClientSite*>(site)},
      {&IID_IOleClientSite, static_cast<IOleClientSite*>(site)},
      {&IID_IOleInPlaceSite, static_cast<IOleInPlaceSite*>(site)},
      {&IID_IOleInPlaceFrame, static_cast<IOleInPlaceFrame*>(site)},
      {&IID_IDispatch, static_cast<IDispatch*>(site)},
  };
  // The faces are distinct pointers, the client site at the object's start.
  EXPECT_EQ(static_cast<void*>(static_cast<IOleClientSite*>(site)), static_cast<void*>(site));
  // Only neighbouring entries are compared. Entries 0 and 1 share one pointer because the table
  // expects IUnknown to come back as the client-site face.
  EXPECT_NE(faces[2].expected, faces[1].expected);
  EXPECT_NE(faces[3].expected, faces[2].expected);
  EXPECT_NE(faces[4].expected, faces[3].expected);
  // Asked through every face, for every face.
  IUnknown* through[] = {static_cast<IOleClientSite*>(site), static_cast<IOleInPlaceSite*>(site),
                         static_cast<IOleInPlaceFrame*>(site), static_cast<IDispatch*>(site)};
  // Four faces times five identifiers make twenty queries. Each must raise the count by one and
  // each release must bring it back, so all faces share one counter.
  for (IUnknown* asked : through) {
    for (const Face& face : faces) {
      void* result = nullptr;
      LONG before = site->references;
      EXPECT_EQ(asked->QueryInterface(*face.iid, &result), S_OK);
      EXPECT_EQ(result, face.expected);
      EXPECT_EQ(site->references, before + 1);
      static_cast<IUnknown*>(result)->Release();
      EXPECT_EQ(site->references, before);
    }
  }
}

TEST_F(BrowserSiteTest, QueryInterfaceRefusesOtherInterfaces) {
  const IID* others[] = {&IID_IOleWindow,   &IID_IOleInPlaceUIWindow, &IID_IOleObject,
                         &IID_IOleContainer, &IID_IPersistStreamInit,  &IID_IWebBrowser2,
                         &IID_IOleInPlaceObject};
  for (const IID* iid : others) {
    void* result = site;  // must be cleared
    EXPECT_EQ(site->QueryInterface(*iid, &result), E_NOINTERFACE);
    EXPECT_EQ(result, nullptr);
    // A refusal adds no reference, so the count stays at the fixture's one after every identifier.
    EXPECT_EQ(site->references, 1);
  }
  // A null out pointer is refused before any identifier is compared.
  EXPECT_EQ(site->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(BrowserSiteTest, ReferenceCountsAndReleaseOfTheControl) {
  // AddRef and Release through different faces move one counter: 1 to 2 and 3, then back to 2 and
  // 1, the fixture's own reference.
  EXPECT_EQ(site->AddRef(), 2u);
  EXPECT_EQ(static_cast<IDispatch*>(site)->AddRef(), 3u);
  EXPECT_EQ(static_cast<IOleInPlaceFrame*>(site)->Release(), 2u);
  EXPECT_EQ(site->Release(), 1u);
  FakeControl control;
  site->control = &control;  // the site holds the control's first reference
  control.AddRef();          // and the test one of its own
  EXPECT_EQ(site->Release(), 0u);  // the last reference frees the site and releases the control
  // The site is freed now, so TearDown must not release it again.
  site = nullptr;
  // The control had two references before the site's last release and has one after, so the site
  // released exactly its own.
  EXPECT_EQ(control.references, 1u);
}

// Every call runs while the table is built, and each result is compared afterwards with its method
// name as the failure message. GetWindow and GetWindowContext are covered in their own tests.
TEST_F(BrowserSiteTest, MethodResults) {
  IOleClientSite* client = site;
  IOleInPlaceSite* inPlace = site;
  IOleInPlaceFrame* frame = site;
  IDispatch* dispatch = site;
  IMoniker* moniker = nullptr;
  IOleContainer* container = nullptr;
  RECT rect = {};
  MSG message = {};
  UINT count = 7;
  ITypeInfo* typeInfo = nullptr;
  struct Result {
    const char* method;
    HRESULT actual;
    HRESULT expected;
  };
  const Result results[] = {
      {"SaveObject", client->SaveObject(), E_NOTIMPL},
      {"GetMoniker", client->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJFULL, &moniker),
       E_NOTIMPL},
      {"GetContainer", client->GetContainer(&container), E_NOINTERFACE},
      {"ShowObject", client->ShowObject(), S_OK},
      {"OnShowWindow", client->OnShowWindow(TRUE), S_OK},
      {"RequestNewObjectLayout", client->RequestNewObjectLayout(), E_NOTIMPL},
      {"ContextSensitiveHelp (site)", inPlace->ContextSensitiveHelp(TRUE), E_NOTIMPL},
      {"ContextSensitiveHelp (frame)", frame->ContextSensitiveHelp(TRUE), E_NOTIMPL},
      {"CanInPlaceActivate", inPlace->CanInPlaceActivate(), S_OK},
      {"OnInPlaceActivate", inPlace->OnInPlaceActivate(), S_OK},
      {"OnUIActivate", inPlace->OnUIActivate(), S_OK},
      {"Scroll", inPlace->Scroll(SIZE{1, 1}), E_NOTIMPL},
      {"OnUIDeactivate", inPlace->OnUIDeactivate(FALSE), E_NOTIMPL},
      {"OnInPlaceDeactivate", inPlace->OnInPlaceDeactivate(), S_OK},
      {"DiscardUndoState", inPlace->DiscardUndoState(), E_NOTIMPL},
      {"DeactivateAndUndo", inPlace->DeactivateAndUndo(), E_NOTIMPL},
      {"OnPosRectChange", inPlace->OnPosRectChange(&rect), S_OK},
      {"GetBorder", frame->GetBorder(&rect), E_NOTIMPL},
      {"RequestBorderSpace", frame->RequestBorderSpace(&rect), E_NOTIMPL},
      {"SetBorderSpace", frame->SetBorderSpace(&rect), E_NOTIMPL},
      {"SetActiveObject", frame->SetActiveObject(nullptr, nullptr), E_NOTIMPL},
      {"InsertMenus", frame->InsertMenus(nullptr, nullptr), E_NOTIMPL},
      {"SetMenu", frame->SetMenu(nullptr, nullptr, nullptr), E_NOTIMPL},
      {"RemoveMenus", frame->RemoveMenus(nullptr), E_NOTIMPL},
      {"SetStatusText", frame->SetStatusText(L"x"), S_OK},
      {"EnableModeless", frame->EnableModeless(TRUE), E_NOTIMPL},
      {"TranslateAccelerator", frame->TranslateAccelerator(&message, 0), S_OK},
      {"GetTypeInfoCount", dispatch->GetTypeInfoCount(&count), E_NOTIMPL},
      {"GetTypeInfo", dispatch->GetTypeInfo(0, 0, &typeInfo), E_NOTIMPL},
  };
  for (const Result& r : results) EXPECT_EQ(r.actual, r.expected) << r.method;
  // None of the calls above may leave a reference behind, including those with out-parameters.
  EXPECT_EQ(site->references, 1);
}

TEST_F(BrowserSiteTest, DispatchKnowsNoNamesAndNoMembers) {
  wchar_t name[] = L"anything";
  LPOLESTR names[] = {name};
  DISPID ids[1] = {42};
  IDispatch* dispatch = site;
  // Asked for one name, the site must report it unknown and overwrite the preset 42 with
  // DISPID_UNKNOWN.
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(dispatch->Invoke(-5512 /* the browser's download-control ambient property */, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                             &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(BrowserSiteTest, GetWindowOnlyWhileTheHostWindowExists) {
  HWND host = MakeWindow(50, 40);
  ASSERT_NE(host, nullptr);
  site->hostWindow = host;
  HWND window = nullptr;
  EXPECT_EQ(static_cast<IOleInPlaceSite*>(site)->GetWindow(&window), S_OK);
  EXPECT_EQ(window, host);
  window = nullptr;
  // The frame face answers GetWindow too, with the same host.
  EXPECT_EQ(static_cast<IOleInPlaceFrame*>(site)->GetWindow(&window), S_OK);
  EXPECT_EQ(window, host);
  DestroyWindow(host);
  // A non-null sentinel shows that the failing call leaves the out-parameter alone; it is only
  // compared, never used as a window.
  HWND untouched = reinterpret_cast<HWND>(1);
  // Once the host window is gone, the site answers S_FALSE instead of handing out a dead handle.
  EXPECT_EQ(static_cast<IOleInPlaceSite*>(site)->GetWindow(&untouched), S_FALSE);
  EXPECT_EQ(untouched, reinterpret_cast<HWND>(1));
}

TEST_F(BrowserSiteTest, WindowContextIsTheHostWindowsClientArea) {
  HWND host = MakeWindow(200, 120);
  ASSERT_NE(host, nullptr);
  site->hostWindow = host;
  IOleInPlaceFrame* frame = nullptr;
  // Every out-parameter starts with a value that is not a valid result: the sentinel 1, rectangles
  // of nines and bytes of 0x55. Each check below therefore proves that the method wrote that
  // field.
  IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
  RECT position = {9, 9, 9, 9};
  RECT clip = {9, 9, 9, 9};
  OLEINPLACEFRAMEINFO info;
  std::memset(&info, 0x55, sizeof info);
  EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
  EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(site));
  // The frame handed out carries a reference of its own, which the next line gives back.
  EXPECT_EQ(site->references, 2);
  frame->Release();
  EXPECT_EQ(document, nullptr);
  // Position and clip both cover the whole 200 by 120 client area, starting at the origin.
  EXPECT_TRUE(SameRect(position, 0, 0, 200, 120));
  EXPECT_TRUE(SameRect(clip, 0, 0, 200, 120));
  EXPECT_EQ(info.cb, sizeof info);
  EXPECT_FALSE(info.fMDIApp);
  EXPECT_EQ(info.hwndFrame, host);
  EXPECT_EQ(info.haccel, nullptr);
  EXPECT_EQ(info.cAccelEntries, 0u);
  DestroyWindow(host);
}

// Sizing and closing act on the control the view's site holds.
TEST(BrowserHostTest, ResizeAndCloseReachTheControl) {
  // The view's site is made by hand and holds the fake control, with no host window and no real
  // browser.
  HtmlView view;
  view.site = BrowserSite::Create(nullptr);
  ASSERT_NE(view.site, nullptr);
  FakeControl control;
  view.site->control = &control;
  // Resizing hands the same 320 by 240 rectangle to the control as both position and clip, and
  // also keeps it in the site.
  ResizeBrowser(&view, 320, 240);
  EXPECT_EQ(control.resizes, 1);
  EXPECT_TRUE(SameRect(control.lastPosition, 0, 0, 320, 240));
  EXPECT_TRUE(SameRect(control.lastClip, 0, 0, 320, 240));
  EXPECT_TRUE(SameRect(view.site->position, 0, 0, 320, 240));
  control.AddRef();  // the test's own reference
  // Closing releases the site's reference to the control and the view's reference to the site,
  // which frees the site. The control is left with only the test's own reference.
  CloseBrowser(&view);
  EXPECT_TRUE(control.deactivated);  // UIDeactivate, then InPlaceDeactivate
  EXPECT_EQ(control.references, 1u);
  EXPECT_EQ(view.site, nullptr);
  EXPECT_EQ(view.browser, nullptr);
  // Without a site both do nothing.
  ResizeBrowser(&view, 1, 1);
  CloseBrowser(&view);
  EXPECT_EQ(control.resizes, 1);
}

}  // namespace
#endif  // _WIN32
