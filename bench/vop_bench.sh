#!/usr/bin/env bash
# Whole-program benchmark of the archiver (run by hand, not in CI): on each set of the shared
# benchmark corpus,
#   - decoding: `vop t` of a level-3 archive, MB/s of output, next to `vop t` of the same without
#     filters, `gzip -t` (of gzip -9) and `zstd -t` (of zstd -19) on the same data in the same
#     run, with the ratios;
#   - encoding: `vop a` at levels 1..5 (and 3 without filters), size and MB/s of input, next to
#     gzip -6, gzip -9, xz -6, zstd -3 and zstd -19, each with the MB/s of decoding its output
#     (the best of DECODE_REPEAT); these rows also go to chart.tsv, which bench/vop_chart.sh
#     draws as docs/vop_bench.svg (size against compression and decompression speed);
#   - the peak memory (maximum resident set) of `vop x` on the level-3 archive.
# Times are the best of REPEAT runs (wall clock); the decoding runs, a few tens of milliseconds
# each, take the best of DECODE_REPEAT (default 15) so that one quiet run is among them.
# ONLY=decode or ONLY=encode runs one half; BENCH_SETS="text x86" measures only those sets.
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
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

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
report "== encoding: compressed size in bytes, MB/s of input, MB/s of decoding that output"
printf 'set\ttool\tbytes\tinput\tencode_mbps\tdecode_mbps\n' > "$WORK/chart.tsv"
# encoded NAME OUTPUT DECODE-COMMAND... -- ENCODE-COMMAND...: times both, reports, adds a chart row
encoded() {
  local name=$1 out=$2; shift 2
  local decode=()
  while [ "$1" != -- ]; do decode+=("$1"); shift; done
  shift
  local te td
  te=$(best "$@")  # leaves the output of its last run in place
  td=$(REPEAT=$DECODE_REPEAT best "${decode[@]}")
  report "$(printf '  %-10s %12d %8s MB/s %8s MB/s' "$name" "$(size "$out")" "$(mbps "$n" "$te")" \
    "$(mbps "$n" "$td")")"
  printf '%s\t%s\t%d\t%d\t%s\t%s\n' "$s" "$name" "$(size "$out")" "$n" "$(mbps "$n" "$te")" \
    "$(mbps "$n" "$td")" >> "$WORK/chart.tsv"
}
for s in $ORDER; do
  f=${SETS[$s]}; n=$(size "$f")
  report "$s ($n bytes)"
  for level in 6 9; do
    encoded "gzip -$level" "$T/e.gz" gzip -t "$T/e.gz" -- sh -c 'gzip -$0 -c "$1" > "$2"' "$level" "$f" "$T/e.gz"
  done
  encoded "xz -6" "$T/e.xz" xz -t -T1 "$T/e.xz" -- sh -c 'xz -6 -T1 -c "$0" > "$1"' "$f" "$T/e.xz"
  for level in 3 19; do
    encoded "zstd -$level" "$T/e.zst" zstd -q -t "$T/e.zst" -- \
      sh -c 'zstd -q -$0 -c "$1" > "$2"' "$level" "$f" "$T/e.zst"
  done
  for level in 1 2 3 4 5; do
    encoded "vop $level" "$T/l.vop" "$VOP" t -q "$T/l.vop" -- \
      "$VOP" a -q -j 1 --method lz --level "$level" "$T/l.vop" "$f"
  done
  encoded "vop 3 nf" "$T/l.vop" "$VOP" t -q "$T/l.vop" -- \
    "$VOP" a -q -j 1 --method lz --level 3 --filters none "$T/l.vop" "$f"
done
report ""
report "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load before the run: $LOAD_BEFORE"
bench/vop_chart.sh "$WORK/chart.tsv" docs/vop_bench.svg "$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "results in $WORK/results.txt; chart in docs/vop_bench.svg"
