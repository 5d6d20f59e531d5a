// Loading and lookup of the translated message block.
#include "driver/message_table.h"

#include <cstdio>
#include <cstring>

#include "archive/format.h"
#include "crypt/crc32.h"
#include "platform/charset.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "report/messages.h"

namespace {
// The marker "***messages**" is kept in two pieces, the first two bytes apart from the rest, so
// the search never finds it in the program itself (the archive reader keeps its signature the
// same way). The tail is volatile so that the compiler keeps it in memory instead of folding it
// into immediates next to the head.
const volatile char kMarkerTail[] = "*messages**";  // after "**"
// Two bytes of head plus the 11 characters of the tail. The terminator is never compared.
const size_t kMarkerSize = 13;

// Each byte is read through the volatile pointer, so the tail is compared from memory rather than
// from folded constants.
bool TailMatches(const unsigned char* p, const volatile unsigned char* tail, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (p[i] != tail[i]) return false;
  return true;
}

// The search makes at most 64 reads of 8192 bytes, and a block is cut to 65536 bytes.
const int kSearchReads = 64;
const int kSearchChunk = 8192;
const int kBlockLimit = 65536;

// Callers call this only where at least 16 bytes remain in the chunk, so all 13 bytes are
// readable.
bool IsMarker(const unsigned char* p) {
  return p[0] == '*' && p[1] == '*' &&
         TailMatches(p + 2, reinterpret_cast<const volatile unsigned char*>(kMarkerTail),
                     kMarkerSize - 2);
}


// Escapes become their characters; plain line ends become 0x0C separators.
int Unescape(char* text, int size) {
  // The output index never passes the input index, so rewriting in place never overwrites bytes
  // not yet read. Reading stops at the first NUL.
  int out = 0;
  for (int i = 0; i < size && text[i] != 0; ++i) {
    char c = text[i];
    // Only the five listed escapes are replaced. An unknown one such as "\q" keeps its backslash
    // and letter. A backslash in the last byte is copied as it stands.
    if (c == '\\' && i + 1 < size) {
      char e = text[i + 1];
      char value = 0;
      switch (e) {
        case '\\': value = '\\'; break;
        case '"': value = '"'; break;
        case 'r': value = '\r'; break;
        case 'n': value = '\n'; break;
        case 't': value = '\t'; break;
        default: break;
      }
      if (value != 0) {
        text[out++] = value;
        ++i;
        continue;
      }
    }
    // A CR and an LF each become a separator, so CRLF gives two. Lookups skip runs of separators,
    // and escaped \r or \n stay inside the text.
    text[out++] = (c == '\r' || c == '\n') ? '\x0C' : c;
  }
  text[out] = 0;
  return out;
}

// LoadText's translator while a block is loaded.
void TranslateStringText(char* text, size_t size) {
  // LoadMessageBlock installs this translator and FreeMessageTable removes it.
  Translate(text, text, size, nullptr, kStringText);
}
}  // namespace

MessageTable& Messages() {
  static MessageTable table;
  return table;
}

// After the reset Translate finds no entries and copies every text unchanged.
void FreeMessageTable() {
  MessageTable& table = Messages();
  HeapRelease(table.entries);
  table.entries = nullptr;
  table.entryBytes = 0;
  table.rightToLeft = false;
  table.codePage = 0;
  SetTextTranslator(nullptr);
}

// "codepage N" on the marker line names the code page of the texts.
static int NamedCodePage(const char* block, size_t size) {
  const char kWord[] = "codepage ";
  size_t line = 0;
  while (line < size && block[line] != '\r' && block[line] != '\n' && block[line] != 0) ++line;
  // Only the first line is searched, and the word must be followed by at least one character.
  // "codepage 1255" gives 1255, no digits give 0, and the value stops growing once it reaches
  // 100000.
  for (size_t i = 0; i + sizeof kWord - 1 < line; ++i) {
    if (std::strncmp(block + i, kWord, sizeof kWord - 1) != 0) continue;
    int value = 0;
    for (size_t k = i + sizeof kWord - 1; k < line && block[k] >= '0' && block[k] <= '9' &&
                                          value < 100000; ++k)
      value = value * 10 + (block[k] - '0');
    return value;
  }
  return 0;
}

static void DecideDirection() {
  char text[256];
  // Only an entry for "LTR" in section "LTR" whose text is "RTL" turns the layout right-to-left.
  Translate("LTR", text, sizeof text, "LTR", kDialogText);
  Messages().rightToLeft = std::strcmp(text, "RTL") == 0;
}

void LoadMessageBlock(const char* block, size_t size) {
  FreeMessageTable();
  if (size > static_cast<size_t>(kBlockLimit)) size = kBlockLimit;
  MessageTable& table = Messages();
  // The buffer is always 1024 bytes larger than the cut block, which leaves room for the
  // terminator.
  table.entries = static_cast<char*>(HeapAllocate(kBlockLimit + 1024));
  std::memcpy(table.entries, block, size);
  table.entries[size] = 0;
  // The code page is read from the raw block, before Unescape turns its line ends into separators.
  table.codePage = NamedCodePage(block, size);
  table.entryBytes = Unescape(table.entries, static_cast<int>(size));
  // This must follow the copy, because DecideDirection looks up its entry in the new table.
  DecideDirection();
  SetTextTranslator(TranslateStringText);
}

void LoadMessageTable(const char* name) {
  char path[1024];
  // A bare name is joined to the program's folder, cut after the last separator of either kind.
  // "C:\Apps\setup.exe" and "de.txt" give "C:\Apps\de.txt".
  if (std::strchr(name, '\\') == nullptr && std::strchr(name, '/') == nullptr) {
    char module[1024];
    if (!GetModulePath(module, sizeof module)) return;
    char* slash = std::strrchr(module, '\\');
    char* other = std::strrchr(module, '/');
    if (other > slash) slash = other;
    if (slash == nullptr) return;
    slash[1] = 0;
    std::snprintf(path, sizeof path, "%s%s", module, name);
  } else {
    std::snprintf(path, sizeof path, "%s", name);
  }
  File file;
  // A missing or unreadable file just leaves every text in English.
  file.reportErrors = false;
  if (!file.Open(path)) return;

  unsigned char* chunk = static_cast<unsigned char*>(HeapAllocate(kSearchChunk));
  int64_t blockStart = -1;
  for (int n = 0; n < kSearchReads && blockStart < 0; ++n) {
    int64_t position = file.Tell();
    int read = file.Read(chunk, kSearchChunk);
    if (read < 16) break;
    bool stop = false;
    // The archive's signature ends the search, so a marker that lies after the archive is never
    // taken.
    for (int i = 0; i <= read - 16; ++i) {
      if (IsMarker(chunk + i)) {
        blockStart = position + i;
        break;
      }
      if (IsArchiveSignature(chunk + i)) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    // Each read starts 16 bytes before the end of the previous one, so a marker split across two
    // reads is still found. Each read after the first adds 8176 new bytes.
    if (blockStart < 0) file.Seek(position + read - 16, 0);
  }
  HeapRelease(chunk);
  if (blockStart >= 0 && file.Seek(blockStart, 0)) {
    char* block = static_cast<char*>(HeapAllocate(kBlockLimit));
    // The block is read from the marker itself, so NamedCodePage sees the marker line first.
    int read = file.Read(block, kBlockLimit);
    if (read > 0) LoadMessageBlock(block, static_cast<size_t>(read));
    HeapRelease(block);
  }
  file.Close();
}

void Translate(const char* text, char* out, size_t size, const char* section, TextKind kind) {
  if (size == 0) return;
  const MessageTable& table = Messages();
  const char* found = nullptr;
  if (table.entries != nullptr) {
    char kindChar = static_cast<char>(kind);
    // The key is the inverted CRC-32 of the kind character, the section (if any) and the English
    // text, written as eight lowercase hex digits. Only a line of the form key, '=', quote
    // matches.
    uint32_t crc = Crc32Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(&kindChar), 1);
    if (section != nullptr)
      crc = Crc32Update(crc, reinterpret_cast<const uint8_t*>(section), std::strlen(section));
    crc = Crc32Update(crc, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    char key[16];
    std::snprintf(key, sizeof key, "%08x", static_cast<unsigned>(~crc));
    const char* p = table.entries;
    while (*p) {
      if (std::strncmp(p, key, 8) == 0 && p[8] == '=' && p[9] == '"') {
        found = p + 10;
        break;
      }
      while (*p && *p != '\x0C') ++p;
      while (*p == '\x0C') ++p;
    }
  }
  // When the translation is not found, a separate buffer gets the text cut to size - 1 and
  // terminated. An in-place call leaves the text as it is.
  if (found == nullptr) {
    if (out != text) {
      std::strncpy(out, text, size - 1);
      out[size - 1] = 0;
    }
    return;
  }
  size_t length = 0;
  while (found[length] && found[length] != '\x0C') ++length;
  // A text runs to the next separator. The block's last line has none, so it is capped at 255
  // bytes, then cut to the output size.
  if (found[length] == 0 && length > 255) length = 255;  // the block's last line
  if (length > size - 1) length = size - 1;
  std::memmove(out, found, length);
  out[length] = 0;
  // Cutting at the last quote drops the closing quote and anything after it, and keeps inner
  // quotes: "two "quoted" words" trailing gives two "quoted" words.
  char* lastQuote = std::strrchr(out, '"');
  if (lastQuote != nullptr) *lastQuote = 0;
  // The test shows this leaves the bytes as they are on Windows and gives UTF-8 elsewhere for a
  // named code page.
  TranslatedTextToNarrow(out, size, table.codePage);
}
