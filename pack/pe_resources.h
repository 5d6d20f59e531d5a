// Reading and replacing the resources of a Windows program file: the headers (pe_image.h) and
// the resource tree (resource_tree.h) together.
#pragma once
#include <string>

#include "pack/pe_bytes.h"
#include "pack/resource_tree.h"

// The resources of a program; false with a message when its headers or its tree are malformed
// or it is signed.
bool ReadResources(const PeBytes& file, ResourceTree& tree, std::string& error);

// `file` with `tree` as its resources, laid out again (see WithResourceSection).
bool ReplaceResources(const PeBytes& file, const ResourceTree& tree, PeBytes& out,
                      std::string& error);
