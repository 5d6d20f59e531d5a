#!/usr/bin/env bash
# The encoder on long runs (run by hand, not in CI): `vop a -q` of 200 MB of zeros and of 200 MB
# of one random 64 KiB block repeated, at every level for --method lz and auto, against
# `gzip -1 -c > /dev/null` on the same input. For each: the mean wall time and CPU time
# (user + system) over RUNS runs and their ratios to gzip's, which is measured again before
# each VOP so that the ratios compare runs under the same load (the machine may be shared).
# Usage: bench/long_runs.sh [VOP...] (default build/native/bin/vop; several: each in turn, e.g.
# a build of the revision before a change and one after). Needs hyperfine, gzip and python3.
# RUNS (default 3) runs per command after WARMUP (default 1), SIZE_MB (default 200), INPUTS
# (default "zeros block").
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- build/native/bin/vop
RUNS=${RUNS:-3}
WARMUP=${WARMUP:-1}
SIZE_MB=${SIZE_MB:-200}
INPUTS=${INPUTS:-zeros block}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

head -c "${SIZE_MB}M" /dev/zero > "$T/zeros"
head -c 65536 /dev/urandom > "$T/period"
while [ "$(stat -c %s "$T/block" 2>/dev/null || echo 0)" -lt $((SIZE_MB << 20)) ]; do
  cat "$T/period" >> "$T/block"
done
truncate -s "${SIZE_MB}M" "$T/block"

measure() { # command -> "wall cpu" mean seconds; each run writes a fresh archive
  hyperfine -w "$WARMUP" -r "$RUNS" --prepare "rm -f $T/out.vop" --export-json "$T/h.json" "$1" \
    >/dev/null
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]
print("%.3f %.3f" % (r["mean"], r["user"] + r["system"]))' "$T/h.json"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for input in $INPUTS; do
  f="$T/$input"
  echo "== $input ($SIZE_MB MB)"
  for vop in "$@"; do
    read -r gw gc <<< "$(measure "sh -c 'gzip -1 -c $f > /dev/null'")"
    echo "$vop (gzip -1: wall ${gw}s, cpu ${gc}s; load $(cut -d' ' -f1 /proc/loadavg))"
    for method in lz auto; do
      for level in 1 2 3 4 5; do
        read -r w c <<< "$(measure "$vop a -q --method $method --level $level $T/out.vop $f")"
        printf '  %-5s level %d  wall %7ss %5s x gzip   cpu %7ss %5s x gzip\n' "$method" "$level" \
          "$w" "$(python3 -c "print('%.2f' % ($w / $gw))")" \
          "$c" "$(python3 -c "print('%.2f' % ($c / $gc))")"
      done
    done
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
