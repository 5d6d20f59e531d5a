// The version information a branded installer shows in its file properties.
// Changes a tree of a stub's resources (resource_tree.h); returns false with a message, leaving
// the tree as it was, when the input cannot be used.
#pragma once
#include <string>
#include <vector>

#include "pack/pe_bytes.h"
#include "pack/resource_tree.h"

// The version information (type 16, id 1) from KEY=VALUE pairs: ProductName, ProductVersion,
// FileVersion, CompanyName, FileDescription, LegalCopyright, OriginalFilename, Comments, and
// Language (a language id such as 0x0407; US English 0x0409 by default). The numeric file and
// product versions come from the dotted versions ("1.2.3.4"); each defaults to the other.
bool SetVersionInfo(ResourceTree& tree, const std::vector<std::string>& pairs, std::string& error);
