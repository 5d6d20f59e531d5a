// File's system calls on Windows. The wide call is made with the wide name when the system is
// of the NT family and the wide name is non-empty, otherwise the ANSI call with the narrow name.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>

#include "platform/file.h"
#include "platform/file_os.h"
#include "platform/system.h"

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
bool UseWide(const WChar* wideName) {
  return IsNtPlatform() && wideName != nullptr && wideName[0] != 0;
}

intptr_t OpenFile(const char* name, const WChar* wideName, bool forUpdate, bool shareWrite) {
  DWORD access = GENERIC_READ | (forUpdate ? GENERIC_WRITE : 0);
  DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
  HANDLE h = UseWide(wideName)
                 ? CreateFileW(reinterpret_cast<const wchar_t*>(wideName), access, share, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                 : CreateFileA(name, access, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return FromHandle(h);
}

intptr_t CreateNewFile(const char* name, const WChar* wideName, bool noFollow) {
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD flags = noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  HANDLE h = UseWide(wideName)
                 ? CreateFileW(reinterpret_cast<const wchar_t*>(wideName), access,
                               FILE_SHARE_READ, nullptr, CREATE_ALWAYS, flags, nullptr)
                 : CreateFileA(name, access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, flags,
                               nullptr);
  return FromHandle(h);
}

bool CloseFile(intptr_t handle) { return CloseHandle(AsHandle(handle)) != 0; }

bool ReadFromFile(intptr_t handle, void* buffer, int size, int* done) {
  DWORD read = 0;
  BOOL ok = ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(size), &read, nullptr);
  *done = static_cast<int>(read);
  return ok != 0;
}

bool WriteToFile(intptr_t handle, const void* buffer, int size, int* done) {
  DWORD written = 0;
  BOOL ok = WriteFile(AsHandle(handle), buffer, static_cast<DWORD>(size), &written, nullptr);
  *done = static_cast<int>(written);
  return ok != 0;
}

// SetFilePointer signals failure by 0xFFFFFFFF with a non-zero last error; the last error is
// cleared first so that a position whose low part is 0xFFFFFFFF is not taken for a failure.
bool SeekFile(intptr_t handle, int64_t offset, int origin) {
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(0);
  DWORD low = SetFilePointer(AsHandle(handle), static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                             static_cast<DWORD>(origin));
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

bool TellFile(intptr_t handle, int64_t* position) {
  LONG high = 0;
  SetLastError(0);
  DWORD low = SetFilePointer(AsHandle(handle), 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return false;
  *position = (static_cast<int64_t>(high) << 32) + low;
  return true;
}

bool SetEnd(intptr_t handle) { return SetEndOfFile(AsHandle(handle)) != 0; }

void ToFileTime(uint64_t value, FILETIME* out) {
  out->dwLowDateTime = static_cast<DWORD>(value);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

bool SetTimes(intptr_t handle, const uint64_t* creation, const uint64_t* access,
              const uint64_t* modification) {
  FILETIME c, a, m;
  if (creation) ToFileTime(*creation, &c);
  if (access) ToFileTime(*access, &a);
  if (modification) ToFileTime(*modification, &m);
  return SetFileTime(AsHandle(handle), creation ? &c : nullptr, access ? &a : nullptr,
                     modification ? &m : nullptr) != 0;
}

bool IsDeviceHandle(intptr_t handle) {
  DWORD type = GetFileType(AsHandle(handle));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// Sparse files on NTFS report their allocated ranges; elsewhere, or when the query fails, the
// whole rest of the file counts as data.
void DataRange(intptr_t handle, int64_t from, int64_t* start, int64_t* end) {
  *start = from;
  *end = INT64_MAX;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(handle), &size) || from >= size.QuadPart) return;
  FILE_ALLOCATED_RANGE_BUFFER query, range;
  query.FileOffset.QuadPart = from;
  query.Length.QuadPart = size.QuadPart - from;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(AsHandle(handle), FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query,
                            &range, sizeof range, &returned, nullptr);
  // ERROR_MORE_DATA: more ranges follow; the first is all that is asked for.
  if (!ok && GetLastError() != ERROR_MORE_DATA) return;
  if (returned < sizeof range) {
    *start = *end = size.QuadPart;  // no data after from
    return;
  }
  *start = std::max<int64_t>(from, range.FileOffset.QuadPart);
  *end = range.FileOffset.QuadPart + range.Length.QuadPart;
}

}  // namespace

FileOsCalls& FileOs() {
  static FileOsCalls calls = {OpenFile,   CreateNewFile, CloseFile, ReadFromFile,
                              WriteToFile, SeekFile,     TellFile,  SetEnd,
                              SetTimes,   IsDeviceHandle, DataRange,  true, false};
  return calls;
}
