// Copying text into a fixed buffer of the front ends, cut to fit.
#pragma once
#include <cstddef>

// Copies text into out (size bytes), cut to size - 1 bytes and terminated; nothing for size 0.
// Reads text no further than it copies.
void CopyCut(char* out, size_t size, const char* text);
