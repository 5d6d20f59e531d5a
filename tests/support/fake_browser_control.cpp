// Test helpers for the browser host (Windows only).
#ifdef _WIN32
#include "tests/support/fake_browser_control.h"

bool BrowserControlExists() {
  static int exists = -1;
  // The first call creates the control and caches the result, with -1 meaning not yet asked.
  if (exists < 0) {
    HRESULT init = CoInitialize(nullptr);
    CLSID classId;
    wchar_t progId[] = L"Shell.Explorer";
    IUnknown* control = nullptr;
    exists = SUCCEEDED(CLSIDFromString(progId, &classId)) &&
             SUCCEEDED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(&control)));
    if (control != nullptr) control->Release();
    // COM is uninitialised only if this call initialised it, including S_FALSE when it was already
    // initialised, so the counts stay balanced.
    if (SUCCEEDED(init)) CoUninitialize();
  }
  return exists == 1;
}
#endif  // _WIN32
