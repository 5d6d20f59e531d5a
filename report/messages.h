// Message ids of the string table and the lookup of their texts.
#pragma once
#include <cstddef>

enum MessageId : int {
#define STRING(id, name, text) name = id,
#include "resources/strings.def"
#undef STRING
  // Ids the code asks for that have no text in the table: nothing is shown for them.
  kMsgSeekError = 516,
  kMsgMetadataError = 996,
};

// The text of a string-table id, translated when a translator is installed, in one of eight
// rotating buffers (256 bytes on Windows, more on POSIX, where a translation grows as UTF-8);
// "" for an id without text.
const char* LoadText(int id);

// Replaces text (size bytes, terminated) by its translation, or leaves it. The front end that
// loads a message block installs one; null goes back to the English texts.
using TextTranslator = void (*)(char* text, size_t size);
void SetTextTranslator(TextTranslator translate);
