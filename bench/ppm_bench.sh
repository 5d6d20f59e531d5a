#!/usr/bin/env bash
# Whole-process benchmark of PPM compression (run by hand, not in CI), timed with hyperfine
# (medians of RUNS runs, wall seconds):
#   - text.txt of the shared corpus: `vop t` of a PPM archive (order ORDER, MEMORY MiB), MB/s of
#     output; `vop a --method ppm`, size and MB/s of input; xz -9 size next to it;
#   - mixed.tar: `vop a` with --method auto, --method lz --level 5 and --method ppm, sizes and
#     times.
# The corpus is built once by the shared script into WORKDIR/corpus.
# RUNS (default 5) and WARMUP (default 1) go to hyperfine.
# Usage: bench/ppm_bench.sh [WORKDIR]   (needs make native, hyperfine, python3, xz)
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=${1:-build/ppm_bench}
RUNS=${RUNS:-5}
WARMUP=${WARMUP:-1}
ORDER=${ORDER:-6}
MEMORY=${MEMORY:-64}
VOP=$(pwd)/${BUILD:-build}/native/bin/vop
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
CORPUS=$WORK/corpus
[ -f "$CORPUS/SHA256SUMS" ] || ../shared/bench/make_corpus.sh "$CORPUS" >/dev/null
T=$WORK/tmp
rm -rf "$T" && mkdir -p "$T"
OUT=$WORK/results.txt
: > "$OUT"
report() { echo "$*" | tee -a "$OUT"; }
size() { stat -c %s "$1"; }
source bench/hyperfine_pair.sh
export HYPERFINE_LOG=$WORK/hyperfine.log
# The median wall seconds of a command under hyperfine.
median() { median_seconds "$RUNS" "$WARMUP" "$(printf '%q ' "$@")"; }
mbps() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f", n / 1e6 / t }'; }

report "ppm benchmark $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, medians of $RUNS (hyperfine, wall)"
text=$CORPUS/text.txt
n=$(size "$text")
report "text.txt, $n bytes; PPM order $ORDER, $MEMORY MiB"
t=$(median "$VOP" a -q --method ppm --order "$ORDER" --memory "$MEMORY" "$T/text.vop" "$text")
report "  vop a --method ppm: $(size "$T/text.vop") bytes, $(mbps "$n" "$t") MB/s ($t s)"
t=$(median "$VOP" t -q "$T/text.vop")
report "  vop t (PPM):        $(mbps "$n" "$t") MB/s of output ($t s)"
xz -9 -T1 -c "$text" > "$T/text.xz"
report "  xz -9:              $(size "$T/text.xz") bytes"

tar=$CORPUS/mixed.tar
n=$(size "$tar")
report "mixed.tar, $n bytes"
for m in "auto" "lz --level 5" "ppm"; do
  # shellcheck disable=SC2086
  t=$(median "$VOP" a -q --method $m "$T/mixed.vop" "$tar")
  report "  vop a --method $m: $(size "$T/mixed.vop") bytes, $(mbps "$n" "$t") MB/s ($t s)"
done
echo "results in $OUT"
