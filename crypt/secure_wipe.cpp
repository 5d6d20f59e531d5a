// Clearing of secrets that the compiler must not drop as a dead store: the barrier tells it the
// zeroed memory is still read by someone.
#include "crypt/secure_wipe.h"

#include <cstring>

void SecureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  memset(data, 0, size);
#if defined(__GNUC__)
  __asm__ __volatile__("" : : "r"(data) : "memory");
#else
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; i++) bytes[i] = 0;
#endif
}
