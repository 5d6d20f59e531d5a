#!/usr/bin/env bash
# LZ benchmark (run by hand, not in CI): builds the driver bench/lz_tool with the plain compiler,
# makes the benchmark corpus with ../shared/bench/make_corpus.sh and measures on each set
#   - decoding: MB/s of output of our decoder (level-3 stream) next to `gzip -t` (of gzip -9)
#     and `zstd -t` (of zstd -19) in the same run, and the ratios;
#   - encoding: size and MB/s at levels 1..5 next to gzip -6 (speed of level 1), gzip -9, xz -6
#     and zstd -19;
#   - the peak memory of decoding (/usr/bin/time -v, maximum resident set).
# Times are the best of REPEAT runs (wall clock). Usage: bench/lz_bench.sh [WORKDIR]
# Needs gzip, xz (xz-utils) and zstd.
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=${1:-build/lz_bench}
REPEAT=${REPEAT:-3}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
CORPUS=$WORK/corpus
TOOL=$WORK/lz_tool

../shared/bench/make_corpus.sh "$CORPUS" >/dev/null

g++ -std=c++17 -O3 -DNDEBUG -msse4.1 -mpclmul -I. bench/lz_tool/lz_tool_main.cpp \
  unpack/bit_input.cpp unpack/huffman_table.cpp unpack/lz_tables.cpp unpack/unpacker.cpp \
  unpack/unpacker_filters.cpp unpack/filter_vm.cpp unpack/standard_filters.cpp \
  unpack/ppm_model.cpp unpack/sub_allocator.cpp platform/failure_hook.cpp \
  pack/filter_record.cpp pack/filter_assembler.cpp crypt/crc32.cpp crypt/crc32_x86.cpp \
  crypt/cpu_features.cpp pack/lz_encoder.cpp pack/lz_window.cpp pack/lz_block_writer.cpp \
  pack/lz_sequence_store.cpp pack/lz_filter_queue.cpp pack/lz_hash_chain_finder.cpp \
  pack/lz_binary_tree_finder.cpp pack/lz_lazy_parser.cpp pack/lz_optimal_parser.cpp \
  pack/lz_huffman_builder.cpp platform/heap_posix.cpp -o "$TOOL"

source bench/timing.sh
T=$WORK/tmp; mkdir -p "$T"

: > "$WORK/results.txt"
report "LZ benchmark $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, best of $REPEAT"

report ""
report "== encoding: size in bytes (ratio to input) and MB/s of input"
report "$(printf '%-10s %10s | %-7s %-22s %-22s %-22s | %s' set input 'gzip -6' 'gzip -9' 'xz -6' 'zstd -19' 'lz level 1..5')"
for s in $ORDER; do
  f=${SETS[$s]}; n=$(size "$f")
  line=$(printf '%-10s %10d |' "$s" "$n")
  g6=$(best gzip -6 -c "$f")
  line+=$(printf ' %5s MB/s' "$(mbps "$n" "$g6")")
  gz=$(best gzip -9 -k -c "$f"); gzip -9 -c "$f" > "$T/$s.gz"
  xzt=$(best xz -6 -T1 -c "$f"); xz -6 -T1 -c "$f" > "$T/$s.xz"
  zt=$(best zstd -19 -q -c "$f"); zstd -19 -q -c "$f" > "$T/$s.zst"
  for pair in "$gz:$s.gz" "$xzt:$s.xz" "$zt:$s.zst"; do
    t=${pair%%:*}; z=$(size "$T/${pair#*:}")
    line+=$(printf ' %9d %5.3f %5s' "$z" "$(ratio "$z" "$n")" "$(mbps "$n" "$t")")
  done
  line+=" |"
  for L in 1 2 3 4 5; do
    reps=$REPEAT; [ "$L" -ge 4 ] && REPEAT=1
    t=$(best "$TOOL" c "$L" "$T/$s.lz$L" "$f"); REPEAT=$reps
    z=$(size "$T/$s.lz$L")
    line+=$(printf ' L%d %9d %5.3f %5s' "$L" "$z" "$(ratio "$z" "$n")" "$(mbps "$n" "$t")")
  done
  report "$line"
done

report ""
report "== decoding: MB/s of output (our level-3 stream; gzip -t of gzip -9; zstd -t of zstd -19)"
report "$(printf '%-10s %8s %8s %8s %10s %10s %12s' set ours gzip zstd ours/gzip ours/zstd peak-RSS-KiB)"
for s in $ORDER; do
  f=${SETS[$s]}; n=$(size "$f")
  "$TOOL" x "$T/$s.lz3" "$T/$s.out" && cmp -s "$T/$s.out" "$f" || { echo "ROUND TRIP FAILED: $s"; exit 1; }
  rm -f "$T/$s.out"
  ours=$(best "$TOOL" t "$T/$s.lz3")
  g=$(best gzip -t "$T/$s.gz")
  z=$(best zstd -t -q "$T/$s.zst")
  rss=$( { /usr/bin/time -v "$TOOL" t "$T/$s.lz3" >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }')
  report "$(printf '%-10s %8s %8s %8s %10s %10s %12s' "$s" "$(mbps "$n" "$ours")" "$(mbps "$n" "$g")" \
    "$(mbps "$n" "$z")" "$(ratio "$g" "$ours")" "$(ratio "$z" "$ours")" "$rss")"
done

report ""
report "== solid stream: every file of mixed/ as one solid sequence"
mapfile -t FILES < <(cd "$CORPUS" && find mixed -type f | LC_ALL=C sort)
total=$(cd "$CORPUS" && cat "${FILES[@]}" | wc -c)
for L in 1 3 5; do
  t0=$(now); (cd "$CORPUS" && "$TOOL" -s c "$L" "$T/mixed.solid$L" "${FILES[@]}") 2>/dev/null; t1=$(now)
  z=$(size "$T/mixed.solid$L")
  d0=$(now); "$TOOL" t "$T/mixed.solid$L" 2>/dev/null; d1=$(now)
  report "$(printf 'level %d: %d files, %d -> %d bytes (%.3f), encode %s MB/s, decode %s MB/s' "$L" \
    "${#FILES[@]}" "$total" "$z" "$(ratio "$z" "$total")" \
    "$(mbps "$total" "$(awk -v n=$((t1 - t0)) 'BEGIN{print n/1e9}')")" \
    "$(mbps "$total" "$(awk -v n=$((d1 - d0)) 'BEGIN{print n/1e9}')")")"
done
rm -rf "$T"
echo "results in $WORK/results.txt"
