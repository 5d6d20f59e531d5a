// JSON string literals for machine-readable output: UTF-16 or UTF-8 text in, a quoted UTF-8
// literal out, with the escapes JSON requires. Unpaired surrogates and malformed UTF-8 become
// U+FFFD, so the output always parses.
#pragma once
#include <string>

#include "platform/wide_char.h"

std::string JsonString(const WChar* text);
std::string JsonStringUtf8(const char* text);
