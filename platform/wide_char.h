// The program's UTF-16 code unit. Windows calls take it as WCHAR (the Win32 layer casts at the
// call); on POSIX it is converted to UTF-8 right at the system call.
#pragma once

using WChar = char16_t;

// Name and path buffers hold this many units, terminator included.
constexpr int kNameUnits = 1024;
