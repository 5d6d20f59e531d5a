// kelvox-branding-reader: prints what Windows itself reads from a program's resources, for the
// branded-installer tests: the version information (numbers and strings through
// GetFileVersionInfoW / VerQueryValueW), the icons (ExtractIconExW, LoadImageW of icon 100), the
// side picture (LoadImageW of bitmap 101) and the manifest's requested execution level.
// Usage: kelvox-branding-reader PROGRAM.exe   (one "name=value" line each)
#include <windows.h>
// After windows.h, whose macros it uses.
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Asks for the version block's size first; 0 means the program has no version resource (or it
// cannot be read), reported as "version=none".
void PrintVersion(const wchar_t* path) {
  DWORD handle = 0, size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) {
    std::printf("version=none\n");
    return;
  }
  // A static 64 KiB buffer: a block larger than that is reported as unreadable instead of being
  // read.
  static BYTE data[65536];
  if (size > sizeof data || !GetFileVersionInfoW(path, 0, size, data)) {
    std::printf("version=unreadable\n");
    return;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query "\\" returns the fixed-size part, whose version fields pack four 16-bit numbers into
  // two DWORDs.
  if (VerQueryValueW(data, L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
    // The high half of each DWORD comes first, so MS 0x00020005 and LS 0x00010000 print as
    // 2.5.1.0.
    std::printf("file-version=%lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                fixed->dwFileVersionLS & 0xFFFF);
    std::printf("product-version=%lu.%lu.%lu.%lu\n", fixed->dwProductVersionMS >> 16,
                fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16,
                fixed->dwProductVersionLS & 0xFFFF);
  }
  WORD* translation = nullptr;
  // Translation holds pairs of language and code page; only the first pair is used, and fewer than
  // 4 bytes means there is not even one pair.
  if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                      &length) ||
      length < 4)
    return;
  std::printf("translation=%04X%04X\n", translation[0], translation[1]);
  const wchar_t* keys[] = {L"ProductName",      L"ProductVersion",  L"FileVersion",
                           L"CompanyName",      L"FileDescription", L"LegalCopyright",
                           L"OriginalFilename", L"Comments"};
  for (const wchar_t* key : keys) {
    wchar_t query[128];
    // Builds the path of one string value in the first translation's table, with both halves as
    // four hex digits.
    std::swprintf(query, 128, L"\\StringFileInfo\\%04X%04X\\%ls", translation[0], translation[1],
                  key);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(data, query, reinterpret_cast<void**>(&value), &length) || value == nullptr)
      continue;
    char utf8[1024];
    // Converts to UTF-8 so that printf's %s can print the value.
    WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%ls=%s\n", key, utf8);
  }
}

void PrintResources(const wchar_t* path) {
  // Index -1 with no output arrays makes ExtractIconExW return the number of icons in the file.
  std::printf("icons=%u\n", ExtractIconExW(path, -1, nullptr, nullptr, 0));
  // Loads the file only for its resources, without running its code.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::printf("load=failed\n");
    return;
  }
  HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(100), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
  std::printf("icon-100=%s\n", icon != nullptr ? "loaded" : "missing");
  HRSRC group =
      FindResourceW(module, MAKEINTRESOURCEW(100), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON));
  if (group != nullptr)
    std::printf("icon-images=%u\n",
                static_cast<unsigned>((SizeofResource(module, group) - 6) / 14));
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP shape;
  if (bitmap != nullptr && GetObjectW(bitmap, sizeof shape, &shape) != 0) {
    std::printf("bitmap=%ldx%ld\n", shape.bmWidth, shape.bmHeight);
    // The colour of the middle pixel, as the dialog would paint it.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // For a 164x314 bitmap this reads the pixel at (82,157).
    COLORREF c = GetPixel(dc, shape.bmWidth / 2, shape.bmHeight / 2);
    // Puts the DC's original bitmap back before DeleteDC, so the loaded bitmap is not left
    // selected into it.
    SelectObject(dc, old);
    DeleteDC(dc);
    std::printf("bitmap-middle=%02X%02X%02X\n", GetRValue(c), GetGValue(c), GetBValue(c));
  } else {
    std::printf("bitmap=missing\n");
  }
  // Resource type 24 is RT_MANIFEST, and id 1 is the manifest used for an executable.
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (manifest != nullptr) {
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    DWORD size = SizeofResource(module, manifest);
    static char copy[65536];
    // The copy needs one byte more than the resource for the terminating zero that strstr relies
    // on.
    if (size < sizeof copy) {
      std::memcpy(copy, text, size);
      copy[size] = 0;
      const char* at = std::strstr(copy, "requestedExecutionLevel level=\"");
      if (at != nullptr) {
        at += std::strlen("requestedExecutionLevel level=\"");
        // Prints the attribute's value up to its closing quote, for example asInvoker.
        std::printf("execution-level=%.*s\n", static_cast<int>(std::strcspn(at, "\"")), at);
      }
    }
  }
  FreeLibrary(module);
}

}  // namespace

int main() {
  int argc = 0;
  // Uses the wide command line so that the path keeps characters outside the ANSI code page; argc
  // 2 means exactly one argument.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 2) {
    std::printf("usage: kelvox-branding-reader PROGRAM.exe\n");
    return 2;
  }
  PrintVersion(argv[1]);
  PrintResources(argv[1]);
  return 0;
}
