// The release of the programs, shown by `vop --version` and the self-extractor's --help.
#pragma once

#define KELVOX_VERSION "0.9.0"
