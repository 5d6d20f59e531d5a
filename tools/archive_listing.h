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

// How the listing is written. kVerbose adds the archive comment (an installer's script) after
// the archive's own lines; kJson writes one object per file or folder entry to standard output
// instead of the table, as elements of a JSON array whose brackets the caller writes.
enum class ListStyle { kTable, kVerbose, kJson };

struct ListOptions {
  ListStyle style = ListStyle::kTable;
  const Password* password = nullptr;  // for encrypted headers; may be null
  int jsonEntries = 0;                 // entries written so far (the separator before the next)
};

// Lists the archive in the named file (plain, or joined to a program).
ListResult ListArchive(const char* path, ListOptions& options, ListTotals* totals = nullptr);
// The table; password may be null.
ListResult ListArchive(const char* path, const Password* password,
                       ListTotals* totals = nullptr);

// The text of a method byte: "stored", "fastest" ... "best", or "m0xNN".
const char* MethodName(uint8_t method);
