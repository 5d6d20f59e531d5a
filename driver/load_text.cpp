// LoadText: string-table texts by id, translated through the message table, in a ring of eight
// buffers so that several results can be arguments of one formatted message.
#include "driver/message_table.h"
#include "driver/messages.h"
#include "driver/string_table.h"

const char* LoadText(int id) {
  static char ring[8][256];
  static int next = 0;
  next = (next + 1) & 7;
  char* buffer = ring[next];
  buffer[0] = 0;
  LoadStringResource(id, buffer, sizeof ring[0]);
  Translate(buffer, buffer, sizeof ring[0], nullptr, kStringText);
  return buffer;
}
