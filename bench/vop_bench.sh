#!/usr/bin/env bash
# Whole-program benchmark of the archiver (run by hand, not in CI): on each set of the shared
# benchmark corpus,
#   - decoding: `vop t` of a level-3 archive, MB/s of output, next to `vop t` of the same without
#     filters, `gzip -t` (of gzip -9) and `zstd -t` (of zstd -19) on the same data in the same
#     run, with the ratios;
#   - encoding: `vop a` at levels 1..5 (and 3 without filters), size and MB/s of input, next to
#     gzip -6, gzip -9, xz -6 and zstd -19;
#   - the peak memory (maximum resident set) of `vop x` on the level-3 archive.
# Times are the best of REPEAT runs (wall clock); the decoding runs, a few tens of milliseconds
# each, take the best of DECODE_REPEAT (default 15) so that one quiet run is among them.
# ONLY=decode or ONLY=encode runs one half.
# Usage: bench/vop_bench.sh [WORKDIR]    (needs a native build: make native; gzip, xz, zstd)
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=${1:-build/vop_bench}
REPEAT=${REPEAT:-3}
DECODE_REPEAT=${DECODE_REPEAT:-15}
ONLY=${ONLY:-}
VOP=$(pwd)/${BUILD:-build}/native/bin/vop
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
CORPUS=$WORK/corpus
[ -f "$CORPUS/SHA256SUMS" ] || ../shared/bench/make_corpus.sh "$CORPUS" >/dev/null
T=$WORK/tmp
rm -rf "$T" && mkdir -p "$T"

source bench/timing.sh

: > "$WORK/results.txt"
report "vop benchmark $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, best of $REPEAT (decoding $DECODE_REPEAT)"
if [ "$ONLY" != encode ]; then
  report ""
  report "== decoding: MB/s of output; ratios = vop t / other (nf: the archive without filters)"
  report "$(printf '%-10s %10s %10s %10s %10s %10s %10s %10s %12s' set 'vop t' 'vop t nf' 'gzip -t' 'zstd -t' 'vs nf' 'vs gzip' 'vs zstd' 'vop x peak')"
  for s in $ORDER; do
    f=${SETS[$s]}; n=$(size "$f")
    "$VOP" a -q --method lz --level 3 "$T/$s.vop" "$f"
    "$VOP" a -q --method lz --level 3 --filters none "$T/$s.nf.vop" "$f"
    gzip -9 -c "$f" > "$T/$s.gz"
    zstd -q -19 -c "$f" > "$T/$s.zst"
    tv=$(REPEAT=$DECODE_REPEAT best "$VOP" t -q "$T/$s.vop")
    tn=$(REPEAT=$DECODE_REPEAT best "$VOP" t -q "$T/$s.nf.vop")
    tg=$(REPEAT=$DECODE_REPEAT best gzip -t "$T/$s.gz")
    tz=$(REPEAT=$DECODE_REPEAT best zstd -q -t "$T/$s.zst")
    rm -rf "$T/x" && mkdir "$T/x"
    peak=$( { /usr/bin/time -v "$VOP" x -q -o "$T/x" "$T/$s.vop" >/dev/null; } 2>&1 |
            awk '/Maximum resident set size/ { print $NF }')
    report "$(printf '%-10s %10s %10s %10s %10s %10s %10s %10s %9s KiB' "$s" "$(mbps "$n" "$tv")" \
      "$(mbps "$n" "$tn")" "$(mbps "$n" "$tg")" "$(mbps "$n" "$tz")" "$(ratio "$tn" "$tv")" \
      "$(ratio "$tg" "$tv")" "$(ratio "$tz" "$tv")" "$peak")"
  done
fi

[ "$ONLY" = decode ] && { echo "results in $WORK/results.txt"; exit 0; }
report ""
report "== encoding: compressed size in bytes and MB/s of input"
for s in $ORDER; do
  f=${SETS[$s]}; n=$(size "$f")
  report "$s ($n bytes)"
  t=$(best gzip -6 -c "$f"); report "$(printf '  %-10s %12d %8s MB/s' 'gzip -6' "$(gzip -6 -c "$f" | wc -c)" "$(mbps "$n" "$t")")"
  t=$(best gzip -9 -c "$f"); report "$(printf '  %-10s %12d %8s MB/s' 'gzip -9' "$(size "$T/$s.gz")" "$(mbps "$n" "$t")")"
  t=$(best xz -6 -T1 -c "$f"); report "$(printf '  %-10s %12d %8s MB/s' 'xz -6' "$(xz -6 -T1 -c "$f" | wc -c)" "$(mbps "$n" "$t")")"
  t=$(best zstd -q -19 -c "$f"); report "$(printf '  %-10s %12d %8s MB/s' 'zstd -19' "$(size "$T/$s.zst")" "$(mbps "$n" "$t")")"
  for level in 1 2 3 4 5; do
    t=$(best "$VOP" a -q --method lz --level "$level" "$T/l.vop" "$f")
    report "$(printf '  %-10s %12d %8s MB/s' "vop $level" "$(size "$T/l.vop")" "$(mbps "$n" "$t")")"
  done
  t=$(best "$VOP" a -q --method lz --level 3 --filters none "$T/l.vop" "$f")
  report "$(printf '  %-10s %12d %8s MB/s' "vop 3 nf" "$(size "$T/l.vop")" "$(mbps "$n" "$t")")"
done
echo "results in $WORK/results.txt"
