#!/usr/bin/env bash
# LZ levels 4 and 5 against zstd -19, single thread (run by hand, not in CI): for each file the
# exact sizes of `vop a --method lz` at levels 4 and 5 and of zstd -19, and two farm-bench calls
# whose paired ratios are the figures to quote on a shared machine: level 5 / zstd -19 -T1 and
# level 5 / level 4. Usage: bench/lz_levels.sh [FILE...] (default: /work/corpus's three sets).
# Needs farm-bench and zstd; RUNS (default 3) runs per command.
set -euo pipefail
cd "$(dirname "$0")/.."
VOP=${VOP:-$PWD/build/native/bin/vop}
RUNS=${RUNS:-3}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
[ $# -gt 0 ] || set -- /work/corpus/text.txt /work/corpus/x86.bin /work/corpus/mixed.tar
uptime
for IN in "$@"; do
  echo "== $IN ($(stat -c %s "$IN") bytes)"
  L5="$VOP a -q -j 1 --method lz --level 5 $T/l5.vop $IN"
  L4="$VOP a -q -j 1 --method lz --level 4 $T/l4.vop $IN"
  Z="zstd -q -f -19 -T1 $IN -o $T/z.zst"
  farm-bench -n "$RUNS" --warmup 0 --timeout 1800 --vs "$Z" -- $L5
  farm-bench -n "$RUNS" --warmup 0 --timeout 1800 --vs "$L4" -- $L5
  echo "sizes: L4 $(stat -c %s "$T/l4.vop")  L5 $(stat -c %s "$T/l5.vop")  zstd-19 $(stat -c %s "$T/z.zst")"
done
uptime
