// Wildcard matching of one name against one mask: '*' matches any run of characters, '?' one
// character (a double-byte character or a whole UTF-8 sequence counts as one). Shared by the
// POSIX folder search (case-sensitive, as the file system is) and the masks that select
// archive entries (ASCII letters in either case).
#pragma once

enum class LetterCase { kExact, kFolded };

bool MatchesWildcard(const char* name, const char* mask, LetterCase letters);
