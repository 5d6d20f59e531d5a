// ExtractOptions: what one extraction run does. The self-extractor fills it with command 'X',
// the mask "*" and its own file; the archiver also uses 'T' (decode and check, write nothing).
#pragma once
#include <cstring>

#include "crypt/password.h"
#include "platform/string_list.h"

struct ExtractOptions {
  char command = 'X';          // 'X' extract with stored paths, 'T' test only
  StringList fileMasks;
  StringList archiveNames;
  Password password;
  bool restoreSecurity = false;
  bool shareWrite = false;

  ExtractOptions() = default;
  ExtractOptions(const ExtractOptions&) = delete;
  ExtractOptions& operator=(const ExtractOptions&) = delete;
};
