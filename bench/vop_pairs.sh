#!/usr/bin/env bash
# Side-by-side benchmark of the archiver against the tools people would use instead (run by
# hand, not in CI). Every figure is one hyperfine call that runs the two commands and takes the
# ratio of their median wall seconds (A/B below 1 means vop is faster), with the peak memory of
# one run of each side:
#   decode   `vop t` of an LZ archive without filters (level 3) against `zstd -t` of zstd's
#            default level and of -19, `gzip -t` of gzip -9 and `libdeflate-gunzip -t` of the
#            same gzip -9 file (the fastest decoder of a format like ours: one Huffman stream of
#            literals and matches), on every set;
#   levels   `vop a --method lz --level 4 / 5` (one thread) against `zstd -19 -T1` and `xz -6 -T1`
#            on text, x86 and mixed.tar: sizes and time ratios, and level 5 against level 4;
#   install  an installer of the corpus's mixed tree made with default options, unpacked with
#            --target, against `zstd -d | tar x` and `tar xzf` (sizes against the tar.gz);
#   jobs     `vop a -j 2` against `-j 1` of the mixed tree (non-solid, default method);
#   ppm      `vop t` of text in PPM archives at order 6 (64 MiB) and at the default order: MB/s
#            of output from the median of RUNS runs.
# PARTS="decode levels install jobs ppm" picks parts; BENCH_SETS picks sets; RUNS (default 5) and
# LEVEL_RUNS (default 3, for levels and jobs) set the runs of each pair.
# Usage: bench/vop_pairs.sh [WORKDIR]   (needs make native; hyperfine, python3, zstd, gzip,
# libdeflate-gunzip (libdeflate-tools), xz, tar,
# /usr/bin/time)
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=${1:-build/vop_pairs}
RUNS=${RUNS:-5}
LEVEL_RUNS=${LEVEL_RUNS:-3}  # the encoding pairs, tens of seconds a run
PARTS=${PARTS:-"decode levels install jobs ppm"}
BIN=$(pwd)/${BUILD:-build}/native/bin
VOP=$BIN/vop
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
CORPUS=$WORK/corpus
[ -f "$CORPUS/SHA256SUMS" ] || ../shared/bench/make_corpus.sh "$CORPUS" >/dev/null
T=$WORK/pairs
rm -rf "$T" && mkdir -p "$T"
cd "$T"
REPEAT=1
source "$OLDPWD/bench/timing.sh"
source "$OLDPWD/bench/hyperfine_pair.sh"
: > "$WORK/pairs.txt"
report() { printf '%s\n' "$*" | tee -a "$WORK/pairs.txt"; }
LOG=$WORK/hyperfine.log
: > "$LOG"
export HYPERFINE_LOG=$LOG

# pair RUNS-OVERRIDE A-COMMAND... -- B-COMMAND-STRING: "ratio Apeak Bpeak" (wall medians, MiB).
pair() {
  local n=$1; shift
  local a=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  local warmup=1
  [ "$n" -lt 5 ] && warmup=0  # the long runs: a warm-up would double them
  pair_ratio "$n" "$warmup" "$(printf '%q ' "${a[@]}")" "$1"
}

report "vop side by side $(date -u +%Y-%m-%dT%H:%MZ); $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"
report "each ratio: hyperfine -r $RUNS, median wall time of vop over that of the other; peaks in MiB"

if [[ " $PARTS " == *" decode "* ]]; then
  report ""
  report "== decoding (vop: --method lz --filters none, level 3)"
  report "$(printf '%-10s %12s %12s %12s %14s %10s %10s' set 'vs zstd -3' 'vs zstd -19' 'vs gzip -9' 'vs libdeflate' 'vop peak' 'zstd peak')"
  for s in $ORDER; do
    f=${SETS[$s]}
    "$VOP" a -q --method lz --filters none "$s.vop" "$f"
    zstd -q -f -3 -T1 "$f" -o "$s.3.zst"
    zstd -q -f -19 -T1 "$f" -o "$s.19.zst"
    gzip -9 -c "$f" > "$s.gz"
    read -r r3 pa pb <<< "$(pair "$RUNS" "$VOP" t -q "$s.vop" -- "zstd -q -t $s.3.zst")"
    read -r r19 _ _ <<< "$(pair "$RUNS" "$VOP" t -q "$s.vop" -- "zstd -q -t $s.19.zst")"
    read -r rg _ _ <<< "$(pair "$RUNS" "$VOP" t -q "$s.vop" -- "gzip -t $s.gz")"
    read -r rl _ _ <<< "$(pair "$RUNS" "$VOP" t -q "$s.vop" -- "libdeflate-gunzip -t $s.gz")"
    report "$(printf '%-10s %12s %12s %12s %14s %10s %10s' "$s" "$r3" "$r19" "$rg" "$rl" "$pa" "$pb")"
  done
fi

if [[ " $PARTS " == *" levels "* ]]; then
  report ""
  report "== levels 4 and 5 (one thread): sizes, and time ratios from one call each"
  report "$(printf '%-10s %11s %11s %11s %11s %9s %9s %9s %8s %8s' set 'vop 4' 'vop 5' 'zstd -19' 'xz -6' '5/zstd19' '5/xz6' '5/4' 'L5 peak' 'zstd pk')"
  for s in ${LEVEL_SETS:-text x86 mixed.tar}; do
    f=${SETS[$s]}
    read -r rz p5 pz <<< "$(pair "$LEVEL_RUNS" "$VOP" a -q -j 1 --method lz --level 5 "$s.5.vop" "$f" -- \
      "zstd -q -f -19 -T1 $f -o $s.e19.zst")"
    read -r rx _ _ <<< "$(pair "$LEVEL_RUNS" "$VOP" a -q -j 1 --method lz --level 5 "$s.5.vop" "$f" -- \
      "sh -c 'xz -6 -T1 -c $f > $s.e.xz'")"
    read -r r54 _ _ <<< "$(pair "$LEVEL_RUNS" "$VOP" a -q -j 1 --method lz --level 5 "$s.5.vop" "$f" -- \
      "$VOP a -q -j 1 --method lz --level 4 $s.4.vop $f")"
    report "$(printf '%-10s %11d %11d %11d %11d %9s %9s %9s %8s %8s' "$s" "$(size "$s.4.vop")" \
      "$(size "$s.5.vop")" "$(size "$s.e19.zst")" "$(size "$s.e.xz")" "$rz" "$rx" "$r54" "$p5" "$pz")"
  done
fi

if [[ " $PARTS " == *" install "* ]]; then
  report ""
  report "== installing the mixed tree ($(find "$CORPUS/mixed" -type f | wc -l) files)"
  "$VOP" a -q --sfx "$BIN/kelvox-sfx" inst "$CORPUS/mixed"
  tar cf - -C "$CORPUS" mixed | gzip -6 > mixed.tar.gz
  tar cf - -C "$CORPUS" mixed | zstd -q -T1 > mixed.tar.zst
  report "installer $(size inst) bytes; tar.gz $(size mixed.tar.gz); tar.zst $(size mixed.tar.zst)"
  read -r rz pa pb <<< "$(pair "$RUNS" sh -c 'rm -rf o && ./inst --quiet --target o </dev/null' -- \
    "sh -c 'rm -rf o2 && mkdir o2 && zstd -dc mixed.tar.zst | tar x -C o2'")"
  read -r rg _ _ <<< "$(pair "$RUNS" sh -c 'rm -rf o && ./inst --quiet --target o </dev/null' -- \
    "sh -c 'rm -rf o2 && mkdir o2 && tar xzf mixed.tar.gz -C o2'")"
  diff -r o/mixed "$CORPUS/mixed" > /dev/null && same=identical || same=DIFFERENT
  report "installer --target / (zstd -d | tar x): $rz; / tar xzf: $rg; installer peak $pa MiB; output $same"
fi

if [[ " $PARTS " == *" jobs "* ]]; then
  report ""
  report "== vop a of the mixed tree on several threads (non-solid, default method)"
  read -r rj _ _ <<< "$(pair "$LEVEL_RUNS" "$VOP" a -q -j 2 j2.vop "$CORPUS/mixed" -- \
    "$VOP a -q -j 1 j1.vop $CORPUS/mixed")"
  cmp -s j1.vop j2.vop && same=identical || same=DIFFERENT
  report "-j 2 / -j 1: $rj (speed-up $(awk -v r="$rj" 'BEGIN { printf "%.2f", 1 / r }')); archives $same"
fi
if [[ " $PARTS " == *" ppm "* ]]; then
  report ""
  report "== PPM decoding of text ($(size "${SETS[text]}") bytes)"
  for order in 6 default; do
    opts=(--method ppm --memory 64)
    [ "$order" = default ] || opts+=(--order "$order")
    "$VOP" a -q "${opts[@]}" "ppm-$order.vop" "${SETS[text]}"
    t=$(median_seconds "$RUNS" 1 "$(printf '%q ' "$VOP" t -q "ppm-$order.vop")")
    report "order $order: $(awk -v n="$(size "${SETS[text]}")" -v t="$t" \
      'BEGIN { printf "%.1f MB/s (%.3f s)", n / t / 1e6, t }'), archive $(size "ppm-$order.vop") bytes"
  done
fi

report ""
report "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "results in $WORK/pairs.txt; hyperfine output in $LOG"
