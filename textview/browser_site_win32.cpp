// The browser control's container and the steps that create, load, size and close the control.
// Every COM call that fails skips the steps that depend on it and nothing is reported: the view
// then falls back to showing plain text in its pane.
#include <windows.h>
#include <ole2.h>
#include <exdisp.h>
#include <ocidl.h>

#include <new>

#include "platform/global_memory.h"
#include "platform/heap.h"
#include "platform/system.h"
#include "textview/browser_site.h"
#include "textview/html_document.h"
#include "textview/html_view.h"

namespace {

// The identifiers of the interfaces this container asks for or offers.
const IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleClientSite = {0x00000118, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleInPlaceSite = {0x00000119, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleInPlaceFrame = {0x00000116, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleInPlaceObject = {0x00000113, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
const IID kIidWebBrowser2 = {
    0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};

// LoadIntoBrowser keeps asking for the page for at most this long, 10000 ms or ten seconds,
// counted from its first look.
constexpr DWORD kDocumentWaitMs = 10000;
// While no message is pending the wait sleeps this long between looks at the document.
constexpr DWORD kDocumentPollMs = 10;

// The interface iid of object (null when there is none or object is null); released by the
// caller.
template <typename Interface>
Interface* Query(IUnknown* object, const IID& iid) {
  // The out pointer starts null so that a failed call never hands back whatever QueryInterface
  // left there.
  void* result = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, &result))) return nullptr;
  return static_cast<Interface*>(result);
}

}  // namespace

// ---- the site object ------------------------------------------------------------------------

BrowserSite::BrowserSite(HWND host)
    : references(1), hostWindow(host), control(nullptr), position{0, 0, 0, 0} {}

// The object is built with placement new in memory from HeapTryAllocate. Release must therefore
// run the destructor and return the memory with HeapRelease. The new site starts with one
// reference, owned by the caller.
BrowserSite* BrowserSite::Create(HWND hostWindow) {
  void* memory = HeapTryAllocate(sizeof(BrowserSite));
  return memory != nullptr ? new (memory) BrowserSite(hostWindow) : nullptr;
}

// IUnknown is answered with the client-site face, so asking any face for IUnknown yields the same
// pointer. An accepted identifier adds one reference; a refused one clears the out pointer and
// adds none.
HRESULT BrowserSite::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, kIidOleClientSite) || IsEqualIID(iid, kIidUnknown))
    *object = static_cast<IOleClientSite*>(this);
  else if (IsEqualIID(iid, kIidOleInPlaceSite))
    *object = static_cast<IOleInPlaceSite*>(this);
  else if (IsEqualIID(iid, kIidOleInPlaceFrame))
    *object = static_cast<IOleInPlaceFrame*>(this);
  else if (IsEqualIID(iid, kIidDispatch))
    *object = static_cast<IDispatch*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// One counter serves all four faces, since each face's AddRef and Release land here.
ULONG BrowserSite::AddRef() { return static_cast<ULONG>(++references); }

ULONG BrowserSite::Release() {
  // The count is copied before the object may be destroyed, so the return value is never read from
  // freed memory.
  LONG left = --references;
  if (left == 0) {
    // The site owns the control's first reference, so the control is released before the memory
    // that holds this pointer goes away.
    if (control != nullptr) control->Release();
    this->~BrowserSite();
    HeapRelease(this);
  }
  return static_cast<ULONG>(left);
}

HRESULT BrowserSite::SaveObject() { return E_NOTIMPL; }
HRESULT BrowserSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
HRESULT BrowserSite::GetContainer(IOleContainer**) { return E_NOINTERFACE; }
HRESULT BrowserSite::ShowObject() { return S_OK; }
HRESULT BrowserSite::OnShowWindow(BOOL) { return S_OK; }
HRESULT BrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

// Returns S_FALSE with the out pointer untouched when the host window no longer exists, so the
// control is never given a destroyed handle.
HRESULT BrowserSite::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  if (!IsWindow(hostWindow)) return S_FALSE;
  *window = hostWindow;
  return S_OK;
}

HRESULT BrowserSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
HRESULT BrowserSite::CanInPlaceActivate() { return S_OK; }
HRESULT BrowserSite::OnInPlaceActivate() { return S_OK; }
HRESULT BrowserSite::OnUIActivate() { return S_OK; }

// Gives the control the site itself as the frame, no separate document window, and the host's
// whole client area as both position and clip. The frame returned carries a reference that the
// caller releases.
HRESULT BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                      LPRECT position, LPRECT clip,
                                      LPOLEINPLACEFRAMEINFO info) {
  if (frame != nullptr) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
  }
  if (document != nullptr) *document = nullptr;
  RECT client = {0, 0, 0, 0};
  // If hostWindow is not a window, GetClientRect fails and client keeps its zeros, so both
  // rectangles come out empty.
  GetClientRect(hostWindow, &client);
  // The client rectangle becomes a size at the origin; a 200 by 120 client area gives {0, 0, 200,
  // 120}.
  RECT whole = {0, 0, client.right - client.left, client.bottom - client.top};
  if (position != nullptr) *position = whole;
  if (clip != nullptr) *clip = whole;
  if (info != nullptr) {
    info->cb = sizeof *info;  // 20 in the 32-bit program
    info->fMDIApp = FALSE;
    info->hwndFrame = hostWindow;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

HRESULT BrowserSite::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT BrowserSite::OnUIDeactivate(BOOL) { return E_NOTIMPL; }
HRESULT BrowserSite::OnInPlaceDeactivate() { return S_OK; }
HRESULT BrowserSite::DiscardUndoState() { return E_NOTIMPL; }
HRESULT BrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }
HRESULT BrowserSite::OnPosRectChange(LPCRECT) { return S_OK; }

HRESULT BrowserSite::GetBorder(LPRECT) { return E_NOTIMPL; }
HRESULT BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
HRESULT BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
HRESULT BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return E_NOTIMPL; }
HRESULT BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
HRESULT BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
HRESULT BrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
HRESULT BrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT BrowserSite::EnableModeless(BOOL) { return E_NOTIMPL; }
HRESULT BrowserSite::TranslateAccelerator(LPMSG, WORD) { return S_OK; }

HRESULT BrowserSite::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

HRESULT BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  // Only the first slot is marked unknown. When count is above one, the remaining entries of ids
  // are left as the caller set them.
  if (ids != nullptr && count > 0) ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT BrowserSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                            UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

// ---- the control's life ---------------------------------------------------------------------

namespace {

// Makes the control and hands it the site; true when the control exists.
bool MakeControl(BrowserSite* site) {
  CLSID classId;
  wchar_t progId[] = L"Shell.Explorer";
  // CLSIDFromString accepts a ProgID as well as a braced class identifier, so the class is looked
  // up by name.
  if (FAILED(CLSIDFromString(progId, &classId))) return false;
  void* control = nullptr;
  if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              kIidUnknown, &control)))
    return false;
  // From here the site holds the control's one reference. It is released either by CloseBrowser or
  // by the site's last Release.
  site->control = static_cast<IUnknown*>(control);
  if (IOleObject* object = Query<IOleObject>(site->control, kIidOleObject)) {
    // The control learns its site before InitNew. Either step is skipped if its interface is
    // missing, and the function still reports success.
    object->SetClientSite(site);
    object->Release();
  }
  if (IPersistStreamInit* persist = Query<IPersistStreamInit>(site->control,
                                                              kIidPersistStreamInit)) {
    persist->InitNew();
    persist->Release();
  }
  return true;
}

// Activates in place, shows, then UI-activates, ignoring every DoVerb result. Each verb gets
// site->position, which on a site fresh from CreateBrowser is still the empty rectangle.
void ActivateControl(BrowserSite* site, HWND hostWindow) {
  IOleClientSite* client = site;
  if (IOleObject* object = Query<IOleObject>(site->control, kIidOleObject)) {
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, client, 0, hostWindow, &site->position);
    object->DoVerb(OLEIVERB_SHOW, nullptr, client, 0, hostWindow, &site->position);
    object->Release();
  }
  if (IOleObject* object = Query<IOleObject>(site->control, kIidOleObject)) {
    object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, client, 0, hostWindow, &site->position);
    object->Release();
  }
}

bool NavigateToBlank(IWebBrowser2* browser) {
  // Navigate takes the address as a BSTR, which is freed right after the call whatever the result.
  BSTR address = SysAllocString(L"about:blank");
  if (address == nullptr) return false;
  VARIANT empty;
  // One VT_EMPTY value stands for every optional Navigate argument.
  VariantInit(&empty);
  HRESULT result = browser->Navigate(address, &empty, &empty, &empty, &empty);
  SysFreeString(address);
  return SUCCEEDED(result);
}

// Handles one pending window message, or waits a moment for one. False when the thread was
// asked to quit; the request is put back for the thread's own loop.
bool HandleOneMessage() {
  MSG message;
  // PM_NOREMOVE only looks at the queue. When it is empty, the thread waits up to kDocumentPollMs
  // or until input arrives, so the caller's loop does not spin.
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kDocumentPollMs, QS_ALLINPUT);
    return true;
  }
  // GetMessageA returns zero for WM_QUIT. The quit is posted again with the same exit code so that
  // the thread's main loop still sees it.
  if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
    PostQuitMessage(static_cast<int>(message.wParam));
    return false;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
  return true;
}

}  // namespace

// Runs in order: site, control, activation, browser interface, blank page, then document. Any
// failure returns early and leaves view->site and view->browser as far as they got, a state
// ResizeBrowser and CloseBrowser accept.
void CreateBrowser(HtmlView* view, HWND hostWindow) {
  int nt = IsNtPlatform();
  // When IsNtPlatform reports a value from 1 through 4, nothing is created and view->site is not
  // touched.
  if (nt >= 1 && nt <= 4) return;
  BrowserSite* site = BrowserSite::Create(hostWindow);
  // The site is stored even when it is null, so a failed allocation leaves the view without a
  // site.
  view->site = site;
  if (site == nullptr || !MakeControl(site)) return;
  ActivateControl(site, hostWindow);

  // The AddRef and Release pair around the query leaves the control's count as it was. The
  // reference kept in view->browser is released by CloseBrowser.
  site->control->AddRef();
  view->browser = Query<IWebBrowser2>(site->control, kIidWebBrowser2);
  if (view->browser != nullptr) view->browser->put_Offline(VARIANT_TRUE);
  site->control->Release();
  // LoadIntoBrowser needs the page that this navigation produces, and waits for it.
  if (view->browser == nullptr || !NavigateToBlank(view->browser)) return;

  // A null text is assembled as the empty string; view->loaded is set only when a document block
  // was built.
  void* document = BuildDocument(view->text != nullptr ? view->text : "");
  if (document != nullptr) view->loaded = LoadIntoBrowser(view->browser, document);
}

bool LoadIntoBrowser(IWebBrowser2* browser, void* document) {
  IStream* stream = nullptr;
  // With fDeleteOnRelease TRUE, the stream owns the global block from here on. The block is freed
  // directly only when making the stream fails.
  if (FAILED(CreateStreamOnHGlobal(static_cast<HGLOBAL>(document), TRUE, &stream))) {
    GlobalMemoryRelease(document);
    return false;
  }
  IDispatch* page = nullptr;
  DWORD start = GetTickCount();
  // Handles messages between looks so that the control can finish the blank page. Stops when a
  // page appears, when the wait passes kDocumentWaitMs, or when the thread is told to quit.
  for (;;) {
    if (SUCCEEDED(browser->get_Document(&page)) && page != nullptr) break;
    // A successful call that gives a null page counts as not ready. Resetting page means it is
    // null after the loop on every exit except success.
    page = nullptr;
    // Subtracting unsigned tick counts still gives the elapsed time when GetTickCount wraps
    // around.
    if (GetTickCount() - start > kDocumentWaitMs || !HandleOneMessage()) break;
  }
  bool loaded = false;
  if (page != nullptr) {
    if (IPersistStreamInit* persist = Query<IPersistStreamInit>(page, kIidPersistStreamInit)) {
      // The page is reset with InitNew before Load reads the stream; loaded is true only if both
      // calls succeed.
      loaded = SUCCEEDED(persist->InitNew()) && SUCCEEDED(persist->Load(stream));
      persist->Release();
    }
    page->Release();
  }
  stream->Release();
  return loaded;
}

void ResizeBrowser(HtmlView* view, int width, int height) {
  BrowserSite* site = view->site;
  if (site == nullptr) return;
  // The rectangle is kept in the site even when there is no control to hand it to.
  site->position = {0, 0, width, height};
  if (IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(site->control,
                                                             kIidOleInPlaceObject)) {
    // The same rectangle serves as position and clip, so the control fills the whole area and is
    // clipped to it.
    inPlace->SetObjectRects(&site->position, &site->position);
    inPlace->Release();
  }
}

void CloseBrowser(HtmlView* view) {
  // The browser interface is released first, because it is a second reference on the same control
  // the site holds.
  if (view->browser != nullptr) {
    view->browser->Release();
    view->browser = nullptr;
  }
  BrowserSite* site = view->site;
  if (site == nullptr) return;
  if (IOleObject* object = Query<IOleObject>(site->control, kIidOleObject)) {
    // Closes without saving, then clears the client site so the control lets go of the site before
    // the site is released.
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    object->Release();
  }
  if (IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(site->control,
                                                             kIidOleInPlaceObject)) {
    // UI deactivation comes before in-place deactivation, the reverse of ActivateControl's order.
    inPlace->UIDeactivate();
    inPlace->InPlaceDeactivate();
    inPlace->Release();
  }
  if (site->control != nullptr) {
    site->control->Release();
    // Cleared so that the site's own Release, which comes next, does not release the control a
    // second time.
    site->control = nullptr;
  }
  // Drops the view's reference; if it is the last one, the site is destroyed and its memory freed.
  site->Release();
  // With site null, later ResizeBrowser and CloseBrowser calls on this view return at once.
  view->site = nullptr;
}
