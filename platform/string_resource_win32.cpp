// String-table texts from the program's resources.
#include <windows.h>

#include "platform/string_resource.h"

int LoadStringResource(int id, char* buffer, size_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  int n = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, static_cast<int>(size));
  // LoadStringA cuts the text to fit the buffer; a zero or negative result leaves the buffer empty
  // and returns 0.
  if (n <= 0) buffer[0] = 0;
  return n > 0 ? n : 0;
}
