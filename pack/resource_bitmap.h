// The side picture of the installer's dialogs from a .bmp file.
// Changes a tree of a stub's resources (resource_tree.h); returns false with a message, leaving
// the tree as it was, when the input cannot be used.
#pragma once
#include <string>

#include "pack/pe_bytes.h"
#include "pack/resource_tree.h"

// Bitmap `id` from a .bmp file (the file without its 14-byte file header). A stub's dialogs are
// laid out for the size of its own bitmap: a picture of another size is refused with that size.
bool SetBitmapFromFile(ResourceTree& tree, uint16_t id, const PeBytes& bmp, std::string& error);
