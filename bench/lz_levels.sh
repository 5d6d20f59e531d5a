#!/usr/bin/env bash
# LZ levels 4 and 5 against zstd -19, single thread (run by hand, not in CI): for each file the
# exact sizes of `vop a --method lz` at levels 4 and 5 and of zstd -19, and two hyperfine calls
# whose ratios of medians are the figures to quote: level 5 / zstd -19 -T1 and level 5 /
# level 4. Usage: bench/lz_levels.sh [FILE...] (default: the shared corpus's three sets, built
# into build/corpus). Needs hyperfine, python3 and zstd; RUNS (default 3) runs per command.
set -euo pipefail
cd "$(dirname "$0")/.."
VOP=${VOP:-$PWD/build/native/bin/vop}
RUNS=${RUNS:-3}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
source bench/hyperfine_pair.sh
if [ $# -eq 0 ]; then
  C=build/corpus
  [ -f "$C/SHA256SUMS" ] || ../shared/bench/make_corpus.sh "$C" >/dev/null
  set -- "$C/text.txt" "$C/x86.bin" "$C/mixed.tar"
fi
uptime
for IN in "$@"; do
  echo "== $IN ($(stat -c %s "$IN") bytes)"
  L5="$VOP a -q -j 1 --method lz --level 5 $T/l5.vop $IN"
  L4="$VOP a -q -j 1 --method lz --level 4 $T/l4.vop $IN"
  Z="zstd -q -f -19 -T1 $IN -o $T/z.zst"
  echo "level 5 / zstd -19: $(pair_ratio "$RUNS" 0 "$L5" "$Z" | cut -d' ' -f1)"
  echo "level 5 / level 4:  $(pair_ratio "$RUNS" 0 "$L5" "$L4" | cut -d' ' -f1)"
  echo "sizes: L4 $(stat -c %s "$T/l4.vop")  L5 $(stat -c %s "$T/l5.vop")  zstd-19 $(stat -c %s "$T/z.zst")"
done
uptime
