// The English string table: resources on Windows, compiled in elsewhere.
#pragma once
#include <cstddef>

// Copies the text of id into buffer (size bytes, terminated); returns its length, 0 when the id
// has no text.
int LoadStringResource(int id, char* buffer, size_t size);
