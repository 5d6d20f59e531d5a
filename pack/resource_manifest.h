// The execution level a branded installer's manifest requests.
// Changes a tree of a stub's resources (resource_tree.h); returns false with a message, leaving
// the tree as it was, when the input cannot be used.
#pragma once
#include <string>

#include "pack/pe_bytes.h"
#include "pack/resource_tree.h"

// The level the manifest (type 24, id 1) requests: asInvoker, highestAvailable or
// requireAdministrator.
bool SetExecutionLevel(ResourceTree& tree, const std::string& level, std::string& error);
