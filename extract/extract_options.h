// ExtractOptions: what one extraction run does. The self-extractor fills it with command 'X',
// the mask "*" and its own file; the archiver also uses 'T' (decode and check, write nothing).
#pragma once
#include <cstring>

#include "platform/string_list.h"

struct ExtractOptions {
  char command = 'X';          // 'X' extract with stored paths, 'T' test only
  StringList fileMasks;
  StringList archiveNames;
  char password[128] = {};     // zero-terminated; wiped when the options go away
  bool restoreSecurity = false;
  bool shareWrite = false;

  ExtractOptions() = default;
  ExtractOptions(const ExtractOptions&) = delete;
  ExtractOptions& operator=(const ExtractOptions&) = delete;
  ~ExtractOptions() {
    volatile char* p = password;
    for (size_t i = 0; i < sizeof password; ++i) p[i] = 0;
  }
};
