// Random bytes from the operating system's generator, for salts.
#pragma once
#include <cstddef>

// Fills buffer with size random bytes; false when the system generator failed.
bool SystemRandom(void* buffer, size_t size);
