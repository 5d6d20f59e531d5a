// The listing of an archive: one line per entry and sub-block with its sizes, method, version,
// attributes, time, CRC and flags, through the user-interface seam (LogLine). Broken headers
// are reported by the reader with its messages and exit codes.
#pragma once
#include <cstdint>

class Password;

struct ListTotals {
  int files = 0;
  int directories = 0;
  uint64_t unpacked = 0;
  uint64_t packed = 0;
};

enum class ListResult { kListed, kCannotOpen, kNotArchive };

// Lists the archive in the named file (plain, or joined to a program). password may be null.
ListResult ListArchive(const char* path, const Password* password,
                       ListTotals* totals = nullptr);

// The text of a method byte: "stored", "fastest" ... "best", or "m0xNN".
const char* MethodName(uint8_t method);
