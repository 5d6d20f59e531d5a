// The files and folders `vop a` stores, from its PATH arguments: @LIST files read, --exclude
// applied, and the archive itself left out should it be written inside a folder being stored.
#pragma once
#include <vector>

#include "tools/add_options.h"
#include "tools/source_tree.h"

// False when vop is to stop with exitCode, having said why. warnings counts what was left out.
bool CollectSources(const AddOptions& options, const char* archivePath,
                    std::vector<Source>& sources, int& warnings, int& exitCode);
