// Clearing of memory that held passwords, keys or hash state. A plain memset before a buffer
// goes out of scope may be removed by the optimiser; this one is kept.
#pragma once
#include <cstddef>

void SecureWipe(void* data, size_t size);
