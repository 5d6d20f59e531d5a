#!/usr/bin/env bash
# The README's promises to a newcomer: every shell example in it (each ```sh block) runs, in
# a copy of the folders it names with the programs of the tree under test, and every option it
# names is one our programs have. `make` lines are checked against the Makefile (make -n: the
# target exists and its commands can be made) rather than run, which would build the tree
# again; make check builds and runs all of it anyway.
# Prints "PASS name" / "FAIL name: why" per case and a last line "readme: N passed, N failed, N skipped".
# Usage: readme.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$root/tests/e2e/lib.sh"

# The examples run at a root of their own that looks like the source tree to them.
mkdir -p "$work/root/build/native" "$work/blocks"
cp -r "$root/example" "$work/root/"
ln -s "$build/native/bin" "$work/root/build/native/bin"
awk -v dir="$work/blocks" '
  /^```sh$/ { n++; file = sprintf("%s/%02d.sh", dir, n); inside = 1; next }
  /^```/ && inside { inside = 0; close(file); next }
  inside { print > file }' "$root/README.md"
count=$(ls "$work/blocks" | wc -l)
if [ "$count" -ge 3 ]; then pass "the README has $count shell examples"
else fail "the README's shell examples" "only $count found"; fi

for block in "$work/blocks"/*.sh; do
  name="README example $(basename "$block" .sh): $(grep -v '^ *#' "$block" | head -1 | cut -c1-50 | sed 's/ *$//')"
  (
    cd "$work/root" || exit 1
    make() { command make -n -C "$root" BUILD="$build" "$@" >/dev/null; }
    export -f make 2>/dev/null
    export HOME=$work/home
    # Each example may come after the quick start, which put the programs on the PATH.
    export PATH=$work/root/build/native/bin:$PATH
    set -e
    # shellcheck disable=SC1090
    source "$block"
  ) </dev/null >"$work/out.txt" 2>&1
  status=$?
  if [ $status -eq 0 ]; then pass "$name"
  else fail "$name" "status $status: $(tail -3 "$work/out.txt")"; fi
done

# Every long option the README names, in the help of vop's commands or of the installer.
help=$(for c in a x t l; do "$build/native/bin/vop" "$c" --help; done 2>&1;
       "$build/native/bin/vop" --help 2>&1; "$build/native/bin/kelvox-sfx" --help 2>&1)
unknown=""
for option in $(grep -oE -- '--[a-z][a-z0-9-]*' "$root/README.md" | sort -u); do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$help" || unknown="$unknown $option"
done
if [ -z "$unknown" ]; then pass "every option the README names exists"
else fail "every option the README names exists" "not in any help:$unknown"; fi

summary readme
