# Shared by the benchmark scripts (sourced): wall-clock timing and the figures made from it.
# REPEAT must be set; CORPUS names the corpus folder and WORK the folder of results.txt.

now() { date +%s%N; }
# best wall time in seconds of REPEAT runs of "$@" (output discarded)
best() {
  local b="" t0 t1 d i
  for ((i = 0; i < REPEAT; i++)); do
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    d=$(( t1 - t0 ))
    if [ -z "$b" ] || [ "$d" -lt "$b" ]; then b=$d; fi
  done
  awk -v n="$b" 'BEGIN { printf "%.4f", n / 1e9 }'
}
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / 1e6 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
size() { stat -c %s "$1"; }
# prints a line and adds it to the results file
report() { printf '%s\n' "$*" | tee -a "$WORK/results.txt"; }

# The corpus sets measured, in report order.
declare -A SETS=(
  [text]="$CORPUS/text.txt" [x86]="$CORPUS/x86.bin" [wav]="$CORPUS/media/tone.wav"
  [bmp]="$CORPUS/media/image.bmp" [mixed.tar]="$CORPUS/mixed.tar")
ORDER=${BENCH_SETS:-"text x86 wav bmp mixed.tar"}
