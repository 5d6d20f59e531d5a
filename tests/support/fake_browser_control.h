// Test helpers for the browser host: whether the system's browser control can be created, and
// a stand-in control that records what its container asks of it. Windows only.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <ole2.h>

// Whether "Shell.Explorer" can be created in this process (asked once).
bool BrowserControlExists();

// A stand-in for the browser control: an in-place object that records what its container asks.
class FakeControl final : public IOleInPlaceObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleInPlaceObject)) {
      *object = static_cast<IOleInPlaceObject*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE GetWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override {
    deactivated = uiDeactivated;  // after UIDeactivate
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UIDeactivate() override {
    uiDeactivated = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override {
    lastPosition = *position;
    lastClip = *clip;
    ++resizes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

  ULONG references = 1;
  bool uiDeactivated = false;
  bool deactivated = false;
  int resizes = 0;
  RECT lastPosition = {};
  RECT lastClip = {};
};

#endif  // _WIN32
