#!/usr/bin/env bash
# Draws the encoding rows of bench/vop_bench.sh (chart.tsv) as an SVG chart: for the text, x86
# and mixed.tar sets, the compressed size (percent of the input) against the speed of
# compression and of decompression (MB/s, logarithmic), vop's levels beside gzip, xz and zstd.
# Usage: bench/vop_chart.sh CHART.TSV OUTPUT.svg "MACHINE AND DATE"   (needs gnuplot)
set -euo pipefail
tsv=$1 out=$2 caption=$3
command -v gnuplot >/dev/null || { echo "vop_chart: gnuplot is missing (apt-get install gnuplot-nox)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
sets="text x86 mixed.tar"
# One file per set and family (vop, others): columns tool, percent, encode, decode.
for s in $sets; do
  awk -F'\t' -v s="$s" -v d="$data" 'NR > 1 && $1 == s {
      f = ($2 ~ /^vop [0-9]$/) ? "vop" : "other"
      printf "\"%s\" %.2f %s %s\n", $2, 100 * $3 / $4, $5, $6 > (d "/" s "." f) }' "$tsv"
done
{
  echo "set terminal svg size 1000,1050 dynamic font 'sans,11' background rgb 'white'"
  echo "set output '$out'"
  echo "set multiplot layout 3,2 title 'Compressed size against speed ($caption)'"
  echo "set logscale x; set grid; set key off"
  echo "set ylabel 'size, % of input'"
  row=0
  for s in $sets; do
    for col in 3 4; do
      what=$([ $col = 3 ] && echo compression || echo decompression)
      echo "set title '$s: $what'"
      echo "set xlabel '$what, MB/s'"
      echo "plot '$data/$s.other' using $col:2 with points pt 7 ps 1.2 lc rgb '#888888', \
        '' using $col:2:(stringcolumn(1)) with labels offset 0,0.8 font 'sans,9' tc rgb '#555555', \
        '$data/$s.vop' using $col:2 with linespoints pt 5 ps 1.2 lc rgb '#c03010', \
        '' using $col:2:(stringcolumn(1)) with labels offset 0,-0.9 font 'sans,9' tc rgb '#c03010'"
    done
    row=$((row + 1))
  done
  echo "unset multiplot"
} > "$data/plot.gp"
gnuplot "$data/plot.gp"
echo "chart: $out"
