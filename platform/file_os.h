// The system calls behind File, one table per platform (file_win32.cpp, file_posix.cpp). File
// itself is plain logic over these entries; tests may replace single entries to make a call fail
// the way a full disk or a pipe would, and must put the table back afterwards.
#pragma once
#include <cstdint>

#include "platform/wide_char.h"

struct FileOsCalls {
  // Opens an existing file (not a folder) for reading, and writing when forUpdate; the handle
  // or File::kInvalidHandle. The sequential-access hint is given.
  intptr_t (*open)(const char* name, const WChar* wideName, bool forUpdate, bool shareWrite);
  // Creates or truncates a file for reading and writing; with noFollow a link in the last
  // component makes it fail instead of being followed.
  intptr_t (*create)(const char* name, const WChar* wideName, bool noFollow);
  bool (*close)(intptr_t handle);
  // One read; *done gets the count read (0 at the end).
  bool (*read)(intptr_t handle, void* buffer, int size, int* done);
  // One write of the whole buffer; *done gets the count written, also when the call failed.
  bool (*write)(intptr_t handle, const void* buffer, int size, int* done);
  // Moves the position; origin 0 start, 1 current, 2 end.
  bool (*seek)(intptr_t handle, int64_t offset, int origin);
  bool (*tell)(intptr_t handle, int64_t* position);
  // Cuts or extends the file at the current position.
  bool (*setEnd)(intptr_t handle);
  // UTC FILETIMEs; null leaves a time unchanged.
  bool (*setTimes)(intptr_t handle, const uint64_t* creation, const uint64_t* access,
                   const uint64_t* modification);
  // A character device, a pipe or a socket.
  bool (*isDevice)(intptr_t handle);
  // The first stretch of data at or after from, [*start, *end); from from up to *start the file
  // has a hole, which reads as zeros. With no data after from both are the file's length; a
  // system that cannot tell gives from and INT64_MAX. The position is left as it was.
  void (*dataRange)(intptr_t handle, int64_t from, int64_t* start, int64_t* end);
  // Whether setting a new file's length before writing it pays: Windows then keeps the file in
  // fewer pieces; a POSIX system takes the space as the data comes, and the calls are wasted.
  bool sizeAheadPays;
  // Whether create with noFollow fails on a link in the last component (POSIX O_NOFOLLOW)
  // rather than following it (Windows): File::Create then removes a link only when refused.
  bool createRefusesLinks;
};

// The process-wide table, initially the system's calls.
FileOsCalls& FileOs();
