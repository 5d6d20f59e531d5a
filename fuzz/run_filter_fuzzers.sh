#!/usr/bin/env bash
# Builds the filter fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan), writes seeds
# made by our own encoder and programs, and runs each target for SECONDS.
# Usage: fuzz/run_filter_fuzzers.sh [SECONDS] [OUTDIR]   (clang: apt-get install clang)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-120}
OUT=${2:-build/fuzz-filters}
mkdir -p "$OUT/unpack" "$OUT/vm"
SAN="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
CRC="crypt/crc32.cpp crypt/cpu_features.cpp"
X86="-msse4.1 -mpclmul"
VM="unpack/filter_vm.cpp unpack/standard_filters.cpp"
DECODER="unpack/bit_input.cpp unpack/huffman_table.cpp unpack/lz_tables.cpp unpack/unpacker.cpp
         unpack/unpacker_filters.cpp $VM"
ENCODER="pack/lz_encoder.cpp pack/lz_huffman_builder.cpp pack/filter_assembler.cpp
         pack/filter_code.cpp pack/filter_programs.cpp pack/filter_record.cpp
         pack/filter_stage.cpp pack/filter_detect.cpp pack/filter_transforms.cpp"
clang++ -std=c++17 -O1 -g -I. $X86 -c crypt/crc32_x86.cpp -o "$OUT/crc32_x86.o"
clang++ -std=c++17 -O1 -g -I. $SAN fuzz/filter_vm_fuzzer.cpp $VM $CRC "$OUT/crc32_x86.o" \
  -o "$OUT/filter_vm_fuzzer"
clang++ -std=c++17 -O1 -g -I. $SAN fuzz/filtered_unpack_fuzzer.cpp $DECODER $CRC \
  "$OUT/crc32_x86.o" -o "$OUT/filtered_unpack_fuzzer"
clang++ -std=c++17 -O2 -I. fuzz/make_filter_seeds.cpp $ENCODER $VM unpack/lz_tables.cpp $CRC \
  "$OUT/crc32_x86.o" -o "$OUT/make_filter_seeds"
"$OUT/make_filter_seeds" "$OUT/unpack" "$OUT/vm"
"$OUT/filter_vm_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=30 \
  -rss_limit_mb=1024 -print_final_stats=1 "$OUT/vm"
"$OUT/filtered_unpack_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=131072 -timeout=60 \
  -rss_limit_mb=2048 -print_final_stats=1 "$OUT/unpack"
