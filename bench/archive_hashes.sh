#!/usr/bin/env bash
# archive_hashes.sh VOP CORPUS OUT.txt -- packs samples of the benchmark corpus with every method,
# level and filter setting and writes one "sha256  case" line per archive. Run it with the vop of
# two revisions and diff the outputs to show that a change kept the encoders' bytes.
# CORPUS is a folder made by make_corpus.sh; the samples are cut from it with fixed times.
set -euo pipefail
export LC_ALL=C
VOP=$(realpath "${1:?usage: archive_hashes.sh VOP CORPUS OUT.txt}")
CORPUS=$(realpath "${2:?usage: archive_hashes.sh VOP CORPUS OUT.txt}")
OUT=${3:?usage: archive_hashes.sh VOP CORPUS OUT.txt}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

mkdir -p "$WORK/in/tree"
for f in text.txt x86.bin mixed.tar; do head -c 3000000 "$CORPUS/$f" > "$WORK/in/$f"; done
cp "$CORPUS/media/tone.wav" "$CORPUS/media/image.bmp" "$WORK/in/"
# A small tree for the solid cases: the first 200 files of mixed/ in byte order.
(cd "$CORPUS/mixed" && find . -type f | sort | sed -n 1,200p | tar -cf - -T -) | tar -xf - -C "$WORK/in/tree"
find "$WORK/in" -exec touch -h -d @1700000000 {} +

: > "$OUT"
pack() { # name, options..., inputs as the last word
  local name=$1; shift
  local arc="$WORK/$name.vop"
  rm -f "$arc"
  (cd "$WORK/in" && "$VOP" a -q "$@" "$arc" "${input[@]}") >/dev/null
  [ -f "$arc" ] || return 0   # volumes are hashed one by one below
  echo "$(sha256sum < "$arc" | cut -c1-64)  $name" >> "$OUT"
}
for f in text.txt x86.bin mixed.tar tone.wav image.bmp; do
  input=("$f")
  pack "$f.store" --method store
  for level in 1 2 3 4 5; do
    pack "$f.lz$level" --method lz --level "$level"
    pack "$f.lz$level.nofilters" --method lz --level "$level" --filters none
    pack "$f.auto$level" --method auto --level "$level"
  done
  for order in 2 6 12 24; do pack "$f.ppm$order" --method ppm --order "$order"; done
  pack "$f.ppm6.8m" --method ppm --order 6 --memory 8
done
input=(tree)
for level in 1 3 5; do
  pack "tree.solid.lz$level" --solid --method lz --level "$level"
  pack "tree.lz$level.j1" --method lz --level "$level" -j 1
  pack "tree.lz$level.j2" --method lz --level "$level" -j 2
done
pack tree.solid.auto3 --solid --method auto --level 3
pack tree.solid.ppm --solid --method ppm
pack tree.volumes --solid --method lz --volume 100k
for v in "$WORK"/tree.volumes*; do echo "$(sha256sum < "$v" | cut -c1-64)  volume $(basename "$v")" >> "$OUT"; done
echo "$(wc -l < "$OUT") archives hashed into $OUT"
