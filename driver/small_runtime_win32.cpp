// A smaller C++ runtime for the Windows installer (linked into kelvox-sfx.exe alone). The
// program is built without exceptions. These replace the runtime's throwing allocator (an
// allocation failure is the error reporter's "Not enough memory", exit code 8) and its verbose
// terminate handler, which would bring the symbol demangler and printf into the installer.
#include <windows.h>

#include <cstdarg>
#include <cstddef>

#include "driver/plain_format.h"
#include "platform/heap.h"
#include "report/error_reporter.h"

void* operator new(size_t size) { return HeapAllocate(size != 0 ? size : 1); }
void* operator new[](size_t size) { return HeapAllocate(size != 0 ? size : 1); }
void operator delete(void* block) noexcept { HeapRelease(block); }
void operator delete[](void* block) noexcept { HeapRelease(block); }
void operator delete(void* block, size_t) noexcept { HeapRelease(block); }
void operator delete[](void* block, size_t) noexcept { HeapRelease(block); }

namespace __gnu_cxx {
void __verbose_terminate_handler() { ExitProcess(kExitFatal); }
}  // namespace __gnu_cxx

// What the containers call on an impossible size or a failed allocation.
namespace std {
void __throw_bad_alloc() { Errors().OutOfMemory(); }
void __throw_bad_array_new_length() { Errors().OutOfMemory(); }
void __throw_length_error(const char*) { Errors().OutOfMemory(); }
// Nothing is ever in flight without exceptions; the runtime's version would bring the unwinder.
int uncaught_exceptions() noexcept { return 0; }
}  // namespace std

// The core's snprintf calls go to the small formatter instead of the runtime's complete printf
// with its floating-point conversions.
extern "C" int __mingw_vsnprintf(char* out, size_t size, const char* format, va_list args) {
  return FormatPlainV(out, size, format, args);
}

extern "C" int __mingw_snprintf(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = __mingw_vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}

