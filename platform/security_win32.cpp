// Security descriptors on the Windows NT family.
#include "platform/security.h"

#include <windows.h>

#include "platform/system.h"

bool HasSecurityAndStreams() { return IsNtPlatform() != 0; }

namespace {
// Enables one privilege of the process token; true only when it was fully granted.
bool EnablePrivilege(HANDLE token, const char* privilege) {
  TOKEN_PRIVILEGES tp;
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, privilege, &tp.Privileges[0].Luid)) return false;
  // AdjustTokenPrivileges succeeds even when the privilege is not held, and reports
  // ERROR_NOT_ALL_ASSIGNED through GetLastError, so both are checked.
  return AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}
}  // namespace

bool EnableSecurityPrivileges() {
  HANDLE token;
  // Adjust rights are enough because no previous state is asked back.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  bool held = EnablePrivilege(token, "SeSecurityPrivilege");
  // The restore privilege's outcome is ignored: only the security privilege, which the SACL needs,
  // decides the result.
  EnablePrivilege(token, "SeRestorePrivilege");
  CloseHandle(token);
  return held;
}

bool SetSecurityByName(const char* name, const WChar* wideName, uint32_t information,
                       const void* descriptor) {
  PSECURITY_DESCRIPTOR sd = const_cast<void*>(descriptor);
  // The wide name is preferred when given; otherwise the narrow name goes to the ANSI call.
  if (wideName != nullptr)
    return SetFileSecurityW(reinterpret_cast<const wchar_t*>(wideName), information, sd) != 0;
  return SetFileSecurityA(name, information, sd) != 0;
}
