// The block of translated texts an installer carries between its program and the archive: a
// marker line, then one line per translated text, key="text", the key being the CRC-32 of the
// kind character, the section and the English text. The installer's reader is
// driver/message_table.cpp.
#pragma once
#include <string>
#include <vector>

#include "pack/message_template.h"

// An installer reads at most this much of the block.
constexpr size_t kMessageBlockLimit = 65536;

// "%08x" of the CRC-32 of kind, section and English text: how the installer finds a text.
std::string MessageKey(char kind, const std::string& section, const std::string& english);

// The block of the translated entries (untranslated ones are left out), texts converted from
// UTF-8 to the code page (874, 1250 to 1258, 932, 936, 949, 950) and escaped; the marker line
// names the code page.
// False with a message naming the entry when a text cannot be carried: a character the code page
// lacks, a control character, a text longer than the installer's buffers, a malformed size or
// direction, a block over kMessageBlockLimit. Entries whose English text no installer shows are
// kept and named in warnings.
bool BuildMessageBlock(const std::vector<MessageEntry>& entries, int codePage, std::string& block,
                       std::string& error, std::vector<std::string>* warnings = nullptr);
