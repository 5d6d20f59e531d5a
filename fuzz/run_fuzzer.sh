#!/usr/bin/env bash
# Fuzzes one target by hand with libFuzzer (clang), AddressSanitizer and UBSan, starting from
# its seed corpus. Not part of the product build or of make check (which only replays the seeds).
# Usage: fuzz/run_fuzzer.sh [TARGET] [SECONDS] [OUTDIR] [LIBFUZZER OPTION...]
#   TARGET   unpack (default), ppm_unpack, filtered_unpack, filter_vm, header_reader,
#            comment_reader or extract (each folder of fuzz/corpus names one)
#   SECONDS  how long to fuzz (default 120)
#   OUTDIR   the clang tree and the working files (default build/fuzz)
# The seeds are copied to OUTDIR/corpus/TARGET, where new inputs go (the repository's corpus
# stays as it is); crash inputs are written to OUTDIR/artifacts/TARGET/.
# Needs clang and its runtime libraries (apt-get install clang libclang-rt-14-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
TARGET=unpack
case "${1:-}" in
  ''|*[!0-9]*) [ $# -gt 0 ] && { TARGET=$1; shift; } ;;
esac
SECONDS_TO_RUN=${1:-120}
OUT=${2:-build/fuzz}
shift $(($# < 2 ? $# : 2))
if [ ! -d "fuzz/corpus/$TARGET" ]; then
  echo "run_fuzzer.sh: no target $TARGET (targets: $(ls fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S . -B "$OUT" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DKELVOX_SANITIZE=address,undefined -DKELVOX_FUZZ=libfuzzer -DKELVOX_TESTS=OFF >/dev/null
cmake --build "$OUT" -j 2 --target "${TARGET}_fuzzer"
mkdir -p "$OUT/corpus/$TARGET" "$OUT/artifacts/$TARGET"
cp -n "fuzz/corpus/$TARGET"/* "$OUT/corpus/$TARGET/"
# A filtered stream runs twice (native and interpreted filters), each bounded by its filter work.
timeout=30
case "$TARGET" in
  unpack) max_len=65536 ;;
  filtered_unpack) max_len=131072 timeout=60 ;;
  filter_vm) max_len=8192 ;;
  *) max_len=16384 ;;
esac
"$OUT/bin/${TARGET}_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len="$max_len" \
  -rss_limit_mb=2048 -timeout="$timeout" -print_final_stats=1 \
  -artifact_prefix="$OUT/artifacts/$TARGET/" "$@" "$OUT/corpus/$TARGET"
