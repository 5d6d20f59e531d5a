#!/bin/sh
# Run by the example installer after extraction (Setup=example/setup.sh in its script),
# in the destination folder, with the installer's own command-line tail as arguments.
echo "example setup: running in $(pwd)"
echo "example setup: $(find example -type f | wc -l) files arrived; arguments: ${*:-none}"
