// POSIX: the kernel's generator (getrandom, falling back to /dev/urandom).
#include "platform/random.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/random.h>

bool SystemRandom(void* buffer, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // getrandom may fill fewer bytes than asked, so the loop moves p on and calls again until size
    // reaches zero.
    ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any error other than an interruption sends the remaining bytes to /dev/urandom in one
      // read.
      FILE* f = std::fopen("/dev/urandom", "rb");
      if (f == nullptr) return false;
      size_t got = std::fread(p, 1, size, f);
      std::fclose(f);
      return got == size;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
