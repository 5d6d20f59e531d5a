#!/usr/bin/env bash
# Builds the LZ decoder fuzz target with clang (libFuzzer, AddressSanitizer, UBSan), writes seed
# inputs made by our own encoder, and runs it. Usage: fuzz/run_fuzzer.sh [SECONDS] [OUTDIR]
# Needs clang (apt-get install clang); it is not part of the product build or CI.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-120}
OUT=${2:-build/fuzz}
mkdir -p "$OUT/corpus"
DECODER="unpack/bit_input.cpp unpack/huffman_table.cpp unpack/lz_tables.cpp unpack/unpacker.cpp"
ENCODER="pack/lz_encoder.cpp pack/lz_huffman_builder.cpp"
clang++ -std=c++17 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  fuzz/unpack_fuzzer.cpp $DECODER -o "$OUT/unpack_fuzzer"
clang++ -std=c++17 -O2 -I. fuzz/make_seeds.cpp $ENCODER unpack/lz_tables.cpp -o "$OUT/make_seeds"
"$OUT/make_seeds" "$OUT/corpus"
"$OUT/unpack_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=1024 \
  -print_final_stats=1 "$OUT/corpus"
