// The installer's icon from an .ico file, in place of the stub's own.
// Changes a tree of a stub's resources (resource_tree.h); returns false with a message, leaving
// the tree as it was, when the input cannot be used.
#pragma once
#include <string>

#include "pack/pe_bytes.h"
#include "pack/resource_tree.h"

// The icon group `groupId` and its icons from the images of an .ico file (all of them); the
// stub's old icons of that group go, the new ones get ids no other icon uses.
bool SetIconFromFile(ResourceTree& tree, uint16_t groupId, const PeBytes& ico, std::string& error);
