// kelvox-gui-driver: drives a Windows installer through its dialogs for the GUI tests. It starts
// the installer, then runs the steps of its command line one after another; the first step that
// does not hold prints "FAIL step: why", ends the installer and makes the exit status 1.
//
//   start EXE ARGS       start EXE with the argument text ARGS (may be "")
//   dialog CAPTION       wait for a visible dialog (class #32770) of the installer with CAPTION;
//                        it becomes the current window
//   text ID TEXT         control ID of the current window (0: the window itself) reads TEXT
//   contains ID TEXT     control ID's text contains TEXT
//   boxtext TEXT         the current message box's text contains TEXT
//   waittext ID TEXT     wait until control ID reads TEXT
//   type ID TEXT         sets the text of control ID
//   click ID             presses button ID (posted, so a long handler does not block the driver)
//   progress N           wait until the progress bar (control 104) stands at N or more
//   disabled ID          control ID is disabled
//   rtl                  the current window has right-to-left layout
//   width MIN MAX        the current window's client area is MIN to MAX pixels wide
//   selection ID FROM TO the text selected in edit control ID runs from FROM to TO (equal: only
//                        the caret, there)
//   gone                 wait until the current window is gone
//   shot FILE            saves a picture of the current window's client area as PNG
//   exit CODE            wait for the installer to end with exit code CODE
//   hidden CODE          the same, and no window of the installer may become visible meanwhile
//   load DLL             loads DLL into the driver itself by LoadLibrary's own search, as a
//                        program without a guard would (copied beside a planted library, the
//                        driver shows that the library loads in this tree and leaves its mark)
//
// Waiting steps give up after 60 seconds; they wait for a state, never for a time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

PROCESS_INFORMATION g_process{};
HWND g_current = nullptr;
std::string g_step;

[[noreturn]] void Fail(const std::string& why) {
  std::printf("FAIL %s: %s\n", g_step.c_str(), why.c_str());
  std::fflush(stdout);
  if (g_process.hProcess != nullptr) TerminateProcess(g_process.hProcess, 99);
  std::exit(1);
}

// Polls check until it holds; fails after a minute.
template <typename Check>
void WaitFor(Check check, const char* what) {
  for (int i = 0; i < 1200; ++i) {
    if (check()) return;
    DWORD code;
    if (GetExitCodeProcess(g_process.hProcess, &code) && code != STILL_ACTIVE)
      Fail(std::string("the installer ended (code ") + std::to_string(code) + ") before " + what);
    Sleep(50);
  }
  Fail(std::string("gave up waiting for ") + what);
}

std::string WindowText(HWND window) {
  char text[4096] = {};
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_BLOCK, 20000, &result);
  return text;
}

HWND Control(int id) {
  if (id == 0) return g_current;
  HWND control = GetDlgItem(g_current, id);
  if (control == nullptr) Fail("no control " + std::to_string(id));
  return control;
}

struct Search {
  const char* caption;
  HWND found;
  bool anyVisible;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid;
  GetWindowThreadProcessId(window, &pid);
  if (pid != g_process.dwProcessId || !IsWindowVisible(window)) return TRUE;
  search->anyVisible = true;
  if (search->caption == nullptr) return TRUE;
  char name[64];
  GetClassNameA(window, name, sizeof name);
  if (std::strcmp(name, "#32770") == 0 && WindowText(window) == search->caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectStatics(HWND window, LPARAM param) {
  char name[64];
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpiA(name, "Static") == 0) *reinterpret_cast<std::string*>(param) += WindowText(window);
  return TRUE;
}

// ---- PNG output (stored deflate blocks: no compressor needed) ------------------------------

uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFF) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc;
}

void PutBig(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBig(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBig(png, ~Crc(body.data(), body.size()));
}

void SavePng(const char* file, int width, int height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
    if (n == 0) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBig(z, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig(header, width);
  PutBig(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  FILE* out = std::fopen(file, "wb");
  if (out == nullptr) Fail(std::string("cannot write ") + file);
  std::fwrite(png.data(), 1, png.size(), out);
  std::fclose(out);
}

void Screenshot(const char* file) {
  RedrawWindow(g_current, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(300);  // lets the installer finish painting; the picture is not checked
  // The client area: without a window manager (Xvfb) the frame is left undrawn.
  RECT r;
  GetClientRect(g_current, &r);
  MapWindowPoints(g_current, nullptr, reinterpret_cast<POINT*>(&r), 2);
  if (r.left > r.right) std::swap(r.left, r.right);  // mirrored for a right-to-left window
  int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
  GetDIBits(memory, bitmap, 0, height, bgra.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < bgra.size(); i += 4) rgb.insert(rgb.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
  SavePng(file, width, height, rgb);
}

void WaitExit(int expected, bool hidden) {
  for (int i = 0; i < 1200; ++i) {
    if (hidden) {
      Search search{nullptr, nullptr, false};
      EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
      if (search.anyVisible) Fail("a window became visible");
    }
    if (WaitForSingleObject(g_process.hProcess, 50) == WAIT_OBJECT_0) {
      DWORD code;
      GetExitCodeProcess(g_process.hProcess, &code);
      if (static_cast<int>(code) != expected)
        Fail("exit code " + std::to_string(code) + ", expected " + std::to_string(expected));
      return;
    }
  }
  Fail("the installer did not end");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    std::string step = argv[i++];
    auto arg = [&]() -> const char* {
      if (i >= argc) Fail("missing argument");
      return argv[i++];
    };
    g_step = step;
    if (step == "start") {
      std::string exe = arg();
      std::string commandLine = "\"" + exe + "\" " + arg();
      g_step += " " + exe;
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      std::vector<char> line(commandLine.begin(), commandLine.end());
      line.push_back(0);
      if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &g_process))
        Fail("cannot start");
      WaitForInputIdle(g_process.hProcess, 10000);
    } else if (step == "dialog") {
      const char* caption = arg();
      g_step += std::string(" \"") + caption + "\"";
      Search search{caption, nullptr, false};
      WaitFor([&] {
        search.found = nullptr;
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      }, "the dialog");
      g_current = search.found;
    } else if (step == "text" || step == "waittext") {
      int id = std::atoi(arg());
      std::string expected = arg();
      g_step += " " + std::to_string(id) + " \"" + expected + "\"";
      HWND control = Control(id);
      if (step == "waittext")
        WaitFor([&] { return WindowText(control) == expected; }, "the text");
      else if (WindowText(control) != expected)
        Fail("reads \"" + WindowText(control) + "\"");
    } else if (step == "contains") {
      int id = std::atoi(arg());
      std::string expected = arg();
      g_step += " " + std::to_string(id) + " \"" + expected + "\"";
      std::string text = WindowText(Control(id));
      if (text.find(expected) == std::string::npos) Fail("reads \"" + text + "\"");
    } else if (step == "boxtext") {
      std::string expected = arg();
      g_step += " \"" + expected + "\"";
      std::string all;
      EnumChildWindows(g_current, CollectStatics, reinterpret_cast<LPARAM>(&all));
      if (all.find(expected) == std::string::npos) Fail("the box reads \"" + all + "\"");
    } else if (step == "type") {
      HWND control = Control(std::atoi(arg()));
      const char* text = arg();
      SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    } else if (step == "click") {
      int id = std::atoi(arg());
      g_step += " " + std::to_string(id);
      HWND control = Control(id);
      PostMessageA(g_current, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(control));
    } else if (step == "progress") {
      int wanted = std::atoi(arg());
      HWND bar = Control(104);
      WaitFor([&] {
        DWORD_PTR position = 0;
        SendMessageTimeoutA(bar, WM_USER + 8 /* PBM_GETPOS */, 0, 0, SMTO_BLOCK, 20000, &position);
        return static_cast<int>(position) >= wanted;
      }, "the progress");
    } else if (step == "disabled") {
      int id = std::atoi(arg());
      g_step += " " + std::to_string(id);
      if (IsWindowEnabled(Control(id))) Fail("is enabled");
    } else if (step == "rtl") {
      if ((GetWindowLongA(g_current, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) == 0)
        Fail("left-to-right layout");
    } else if (step == "width") {
      int low = std::atoi(arg()), high = std::atoi(arg());
      RECT r;
      GetClientRect(g_current, &r);
      if (r.right < low || r.right > high) Fail(std::to_string(r.right) + " pixels wide");
    } else if (step == "selection") {
      int id = std::atoi(arg());
      int from = std::atoi(arg()), to = std::atoi(arg());
      g_step += " " + std::to_string(id);
      // Without pointers EM_GETSEL answers both ends in its result (texts under 64 KiB).
      DWORD_PTR ends = 0;
      SendMessageTimeoutA(Control(id), EM_GETSEL, 0, 0, SMTO_BLOCK, 20000, &ends);
      int start = LOWORD(ends), end = HIWORD(ends);
      if (start != from || end != to)
        Fail("selected " + std::to_string(start) + " to " + std::to_string(end) + ", expected " +
             std::to_string(from) + " to " + std::to_string(to));
    } else if (step == "load") {
      const char* name = arg();
      g_step += std::string(" ") + name;
      if (LoadLibraryA(name) == nullptr)
        Fail("not loaded (error " + std::to_string(GetLastError()) + ")");
    } else if (step == "gone") {
      HWND window = g_current;
      for (int k = 0; k < 1200 && IsWindow(window) && IsWindowVisible(window); ++k) Sleep(50);
      if (IsWindow(window) && IsWindowVisible(window)) Fail("the window stays");
    } else if (step == "shot") {
      Screenshot(arg());
    } else if (step == "exit" || step == "hidden") {
      WaitExit(std::atoi(arg()), step == "hidden");
    } else {
      Fail("unknown step");
    }
  }
  return 0;
}
