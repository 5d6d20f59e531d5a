// LoadText: string-table texts by id, translated when a message block is loaded, in a ring of
// eight buffers so that several results can be arguments of one formatted message.
#include "report/messages.h"

#include "platform/charset.h"
#include "platform/string_resource.h"

namespace {
TextTranslator g_translate = nullptr;
}  // namespace

void SetTextTranslator(TextTranslator translate) { g_translate = translate; }

const char* LoadText(int id) {
  // 256 bytes on Windows; on POSIX room for the longest translation (255 bytes) as UTF-8.
  static char ring[8][255 * kTranslatedTextGrowth + 1];
  static int next = 0;
  next = (next + 1) & 7;
  char* buffer = ring[next];
  buffer[0] = 0;
  LoadStringResource(id, buffer, sizeof ring[0]);
  if (g_translate != nullptr) g_translate(buffer, sizeof ring[0]);
  return buffer;
}
