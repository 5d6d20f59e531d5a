// MessageTable: the translated texts a localised self-extractor carries between the program and
// the archive. Texts are looked up by the CRC-32 of a kind character, a section and the English
// text; without a block every text stays English.
#pragma once
#include <cstddef>

enum TextKind : char {
  kStringText = 's',  // string-table texts
  kDialogText = '$',  // dialog captions and controls; section = the dialog's name
};

struct MessageTable {
  char* entries = nullptr;  // un-escaped block, NUL-terminated; null without a block
  int entryBytes = 0;
  bool rightToLeft = false;
  int codePage = 0;  // the code page its first line names ("codepage N"), 0 when none
};

MessageTable& Messages();

// Finds and loads the block in the named file (taken beside the program's own file when the
// name has no folder part). Without a block nothing changes.
void LoadMessageTable(const char* name);
// Loads a block from memory (already located: it starts with the marker).
void LoadMessageBlock(const char* block, size_t size);
void FreeMessageTable();

// Copies the translation of text, or text itself, into out (size bytes, always terminated).
// out may be the same buffer as text.
void Translate(const char* text, char* out, size_t size, const char* section, TextKind kind);
