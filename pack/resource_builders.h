// The resources a branded installer carries instead of the stub's own: its icon, the side
// picture of its dialogs, its version information and the execution level its manifest
// requests. Each function changes the tree of a stub's resources (resource_tree.h) and returns
// false with a message, leaving the tree as it was, when the input cannot be used.
#pragma once
#include <string>
#include <vector>

#include "pack/pe_bytes.h"
#include "pack/resource_tree.h"

// The icon group `groupId` and its icons from the images of an .ico file (all of them); the
// stub's old icons of that group go, the new ones get ids no other icon uses.
bool SetIconFromFile(ResourceTree& tree, uint16_t groupId, const PeBytes& ico, std::string& error);

// Bitmap `id` from a .bmp file (the file without its 14-byte file header). A stub's dialogs are
// laid out for the size of its own bitmap: a picture of another size is refused with that size.
bool SetBitmapFromFile(ResourceTree& tree, uint16_t id, const PeBytes& bmp, std::string& error);

// The version information (type 16, id 1) from KEY=VALUE pairs: ProductName, ProductVersion,
// FileVersion, CompanyName, FileDescription, LegalCopyright, OriginalFilename, Comments, and
// Language (a language id such as 0x0407; US English 0x0409 by default). The numeric file and
// product versions come from the dotted versions ("1.2.3.4"); each defaults to the other.
bool SetVersionInfo(ResourceTree& tree, const std::vector<std::string>& pairs, std::string& error);

// The level the manifest (type 24, id 1) requests: asInvoker, highestAvailable or
// requireAdministrator.
bool SetExecutionLevel(ResourceTree& tree, const std::string& level, std::string& error);
