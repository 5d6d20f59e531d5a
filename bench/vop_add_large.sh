#!/usr/bin/env bash
# Memory and time of `vop a` on large inputs (run by hand, not in CI): the peak memory (maximum
# resident set) and the wall time of `vop a` stored, at level 1 and at level 3, next to `cp`,
# `tar cf` and `zstd -1` of the same file into the same folder, for
#   zeros-1G     1,000,000,000 bytes of zeros, written out
#   sparse-4.4G  a sparse file of 4,400,000,000 bytes with a few bytes of data
#   mixed-1G     the corpus' mixed.tar repeated to 1,000,000,000 bytes: real data
#   mixed-4.4G   the same, 4,400,000,000 bytes (only with LARGE=1: 4.4 GB more on disk and
#                several minutes per run)
# The peak memory of vop a must not grow with the input. Times are the median of REPEAT runs
# (default 3), memory the largest; `sync` runs between runs, untimed. ONLY=name,... measures
# those inputs alone.
# Usage: bench/vop_add_large.sh [WORKDIR]   (needs a native build: make native; tar, zstd)
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=${1:-build/vop_add_large}
REPEAT=${REPEAT:-3}
LARGE=${LARGE:-}
ONLY=${ONLY:-}
VOP=$(pwd)/${BUILD:-build}/native/bin/vop
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
CORPUS=$WORK/corpus
[ -f "$CORPUS/SHA256SUMS" ] || ../shared/bench/make_corpus.sh "$CORPUS" >/dev/null
source bench/timing.sh

# Median wall seconds, largest peak memory (MB) and output size of REPEAT runs of the command
# line $1, which writes $OUT.
measure() {
  local times=() peak=0 bytes=0 i t m
  for ((i = 0; i < REPEAT; i++)); do
    rm -f "$OUT"
    sync
    /usr/bin/time -f '%e %M' -o "$WORK/time.txt" bash -c "exec $1" >/dev/null 2>&1
    read -r t m < "$WORK/time.txt"
    times+=("$t")
    [ "$m" -gt "$peak" ] && peak=$m
    bytes=$(size "$OUT")
  done
  rm -f "$OUT"
  printf '%s %s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')" \
    "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')" "$bytes"
}

make_input() {  # name size
  local f=$WORK/$1
  [ -f "$f" ] && [ "$(size "$f")" -eq "$2" ] && return
  case $1 in
    zeros-*) head -c "$2" /dev/zero > "$f" ;;
    sparse-*) rm -f "$f"; truncate -s "$2" "$f"
              printf 'a few bytes of data' | dd of="$f" bs=4096 seek=1000 conv=notrunc status=none ;;
    mixed-*) local n=$(( $2 / $(size "$CORPUS/mixed.tar") + 1 )) i
             # head ends the loop's last cat early: not a failure.
             { for ((i = 0; i < n; i++)); do cat "$CORPUS/mixed.tar"; done | head -c "$2" > "$f"; } || true ;;
  esac
}

inputs="zeros-1G:1000000000 sparse-4.4G:4400000000 mixed-1G:1000000000"
[ -n "$LARGE" ] && inputs="$inputs mixed-4.4G:4400000000"
if [ -n "$ONLY" ]; then  # ONLY=mixed-1G,mixed-4.4G measures those inputs alone
  chosen=""
  for entry in zeros-1G:1000000000 sparse-4.4G:4400000000 mixed-1G:1000000000 \
               mixed-4.4G:4400000000; do
    case ",$ONLY," in *",${entry%%:*},"*) chosen="$chosen $entry" ;; esac
  done
  inputs=$chosen
fi

: > "$WORK/results.txt"
report "vop a on large inputs, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, median of $REPEAT"
report "$(printf '%-12s %-14s %9s %10s %14s' input command seconds 'peak MB' 'output bytes')"
for entry in $inputs; do
  name=${entry%%:*}; bytes=${entry#*:}
  make_input "$name" "$bytes"
  in=$WORK/$name
  OUT=$WORK/out.bin
  while IFS='|' read -r label cmd; do
    read -r t m b < <(measure "$cmd")
    report "$(printf '%-12s %-14s %9s %10s %14s' "$name" "$label" "$t" "$m" "$b")"
  done <<EOF
vop a store|"$VOP" a -q --method store "$WORK/out.bin" "$in"
vop a level 1|"$VOP" a -q --level 1 "$WORK/out.bin" "$in"
vop a level 3|"$VOP" a -q --level 3 "$WORK/out.bin" "$in"
cp|cp "$in" "$WORK/out.bin"
tar cf|tar cf "$WORK/out.bin" -C "$WORK" "$name"
zstd -1|zstd -q -1 -f -o "$WORK/out.bin" "$in"
EOF
done
echo "results in $WORK/results.txt"
