# Timing helpers for the bench scripts (sourced), built on hyperfine (Debian package hyperfine):
#   median_seconds RUNS WARMUP COMMAND-STRING    the median wall seconds of the command
#   pair_ratio RUNS WARMUP A-STRING B-STRING      "ratio Apeak Bpeak": median of A over median
#                                                 of B (below 1: A is faster), and the peak
#                                                 memory of one run of each in MiB
# The runs of both commands go to $HYPERFINE_LOG when it is set.

hyperfine_medians() {  # RUNS WARMUP COMMAND... -> the medians, one a line
  local runs=$1 warmup=$2 json
  shift 2
  json=$(mktemp)
  hyperfine -N --style basic -r "$runs" -w "$warmup" --export-json "$json" "$@" \
    >> "${HYPERFINE_LOG:-/dev/null}" 2>&1 || true
  python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]: print(r["median"])' "$json" 2>/dev/null
  rm -f "$json"
}

median_seconds() { hyperfine_medians "$1" "$2" "$3"; }

peak_mib() {  # COMMAND-STRING -> the peak resident memory of one run, MiB
  /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1 |
    awk '{ printf "%.1f", $1 / 1024 }'
}

pair_ratio() {
  local runs=$1 warmup=$2 a=$3 b=$4 ma mb
  { read -r ma; read -r mb; } < <(hyperfine_medians "$runs" "$warmup" "$a" "$b")
  awk -v a="${ma:-0}" -v b="${mb:-0}" -v pa="$(peak_mib "$a")" -v pb="$(peak_mib "$b")" \
    'BEGIN { if (b > 0) printf "%.3f %s %s", a / b, pa, pb; else printf "- %s %s", pa, pb }'
}
