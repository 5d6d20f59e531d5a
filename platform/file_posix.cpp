// File's system calls on POSIX. Names are mapped by ToSystemPath ('\\' becomes '/', wide names
// go to the system as UTF-8). POSIX has no share modes, so the sharing arguments are ignored;
// a folder opened as a file is refused, as it is on Windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/file.h"
#include "platform/file_os.h"
#include "platform/terminal.h"
#include "platform/file_time_posix.h"
#include "platform/system_path_posix.h"

namespace {

intptr_t OpenFile(const char* name, const WChar* wideName, bool forUpdate, bool shareWrite) {
  char path[kSystemPathBytes];
  if (!ToSystemPath(name, wideName, path, sizeof path)) {
    errno = ENAMETOOLONG;
    return File::kInvalidHandle;
  }
  // O_NONBLOCK: opening a pipe that nobody writes to would wait for ever. Reads then block
  // as usual again.
  int fd;
  do {
    fd = open(path, (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR && !InterruptRequested());
  if (fd < 0) return File::kInvalidHandle;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return File::kInvalidHandle;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return fd;
}

intptr_t CreateFile(const char* name, const WChar* wideName, bool noFollow) {
  char path[kSystemPathBytes];
  if (!ToSystemPath(name, wideName, path, sizeof path)) {
    errno = ENAMETOOLONG;
    return File::kInvalidHandle;
  }
  int fd;
  do {
    int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR && !InterruptRequested());
  return fd < 0 ? File::kInvalidHandle : fd;
}

bool CloseFile(intptr_t handle) {
  if (handle < 0) {
    errno = EBADF;
    return false;
  }
  // After EINTR the descriptor is released on Linux; retrying could close another one.
  return close(static_cast<int>(handle)) == 0 || errno == EINTR;
}

bool ReadFile(intptr_t handle, void* buffer, int size, int* done) {
  *done = 0;
  ssize_t n;
  do {
    n = read(static_cast<int>(handle), buffer, static_cast<size_t>(size));
  } while (n < 0 && errno == EINTR && !InterruptRequested());
  if (n < 0) return false;
  *done = static_cast<int>(n);
  return true;
}

// Writes the whole buffer as WriteFile does for a file; a failure after a part was written
// reports that part.
bool WriteFile(intptr_t handle, const void* buffer, int size, int* done) {
  const char* p = static_cast<const char*>(buffer);
  int written = 0;
  while (written < size) {
    ssize_t n = write(static_cast<int>(handle), p + written, static_cast<size_t>(size - written));
    if (n < 0 && errno == EINTR && !InterruptRequested()) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      *done = written;
      return false;
    }
    written += static_cast<int>(n);
  }
  *done = written;
  return true;
}

bool SeekFile(intptr_t handle, int64_t offset, int origin) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence) != -1;
}

bool TellFile(intptr_t handle, int64_t* position) {
  off_t at = lseek(static_cast<int>(handle), 0, SEEK_CUR);
  if (at == -1) return false;
  *position = at;
  return true;
}

bool SetEndOfFile(intptr_t handle) {
  off_t at = lseek(static_cast<int>(handle), 0, SEEK_CUR);
  return at != -1 && ftruncate(static_cast<int>(handle), at) == 0;
}

// POSIX keeps no creation time that can be set; only access and modification are applied.
bool SetFileTimes(intptr_t handle, const uint64_t* creation, const uint64_t* access,
                  const uint64_t* modification) {
  timespec times[2] = {ToTimespec(access), ToTimespec(modification)};
  return futimens(static_cast<int>(handle), times) == 0;
}

bool IsDeviceHandle(intptr_t handle) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

void DataRange(intptr_t handle, int64_t from, int64_t* start, int64_t* end) {
  *start = from;
  *end = INT64_MAX;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
  int fd = static_cast<int>(handle);
  off_t saved = lseek(fd, 0, SEEK_CUR);
  if (saved == -1) return;
  off_t data = lseek(fd, static_cast<off_t>(from), SEEK_DATA);
  if (data != -1) {
    off_t hole = lseek(fd, data, SEEK_HOLE);
    *start = data;
    if (hole != -1) *end = hole;
  } else if (errno == ENXIO) {
    // Only a hole, or nothing, after from.
    struct stat st;
    if (fstat(fd, &st) == 0) *start = *end = std::max<int64_t>(from, st.st_size);
  }
  lseek(fd, saved, SEEK_SET);
#endif
}

}  // namespace

FileOsCalls& FileOs() {
  static FileOsCalls calls = {OpenFile,     CreateFile,   CloseFile,    ReadFile,
                              WriteFile,    SeekFile,     TellFile,     SetEndOfFile,
                              SetFileTimes, IsDeviceHandle, DataRange,  false, true};
  return calls;
}
