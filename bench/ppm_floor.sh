#!/usr/bin/env bash
# The floor PPM decoding meets in its memory accesses (run by hand, not in CI): builds
# bench/ppm_floor against the native tree's libraries and runs it RUNS times on text.txt of the
# shared corpus (see the tool's opening comment for what each line measures).
# Usage: bench/ppm_floor.sh [WORKDIR]   (needs make native; ORDER, MEMORY, RUNS as for ppm_bench)
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=${1:-build/ppm_bench}
ORDER=${ORDER:-6}
MEMORY=${MEMORY:-64}
RUNS=${RUNS:-3}
LIB=${BUILD:-build}/native/lib
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
CORPUS=$WORK/corpus
[ -f "$CORPUS/SHA256SUMS" ] || ../shared/bench/make_corpus.sh "$CORPUS" >/dev/null
g++ -std=c++17 -O2 -DNDEBUG -I. bench/ppm_floor/ppm_floor_main.cpp "$LIB/libkelvox_pack.a" \
  "$LIB/libkelvox_core.a" -lpthread -o "$WORK/ppm_floor"
for _ in $(seq "$RUNS"); do
  uptime
  "$WORK/ppm_floor" "$CORPUS/text.txt" "$ORDER" "$MEMORY"
done
