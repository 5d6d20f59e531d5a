// Wildcard masks for entry names, as the archiver's x and t commands take them. Names and masks
// use '\' between components. '*' matches any run of characters (separators included) and '?'
// one character; letters compare without regard to case. A mask without a separator is held
// against the last component only, so "*.txt" selects text files in every folder; a mask that
// names a folder also selects everything below it.
#pragma once

// Whether the name is selected by the mask (any mask; "*" selects everything).
bool MatchesNameMask(const char* name, const char* mask);

// Whether the mask holds '*' or '?'.
bool HasWildcards(const char* mask);
