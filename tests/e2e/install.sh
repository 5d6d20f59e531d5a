#!/usr/bin/env bash
# `make install` staged into a temporary DESTDIR: the programs, the Windows installers beside
# vop when the win32 tree is built (where `vop a --sfx windows` looks), the manual pages
# rendering without a warning, the bash completion offering only options vop has; the
# installed vop then finds its installer program and makes an installer that runs.
# Prints "PASS name" / "FAIL name: why" per case and a last line "install: N passed, N failed, N skipped".
# Usage: install.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$root/tests/e2e/lib.sh"

stage=$work/stage
prefix=/opt/kelvox-test
if make -C "$root" install BUILD="$build" DESTDIR="$stage" PREFIX="$prefix" >"$work/make.log" 2>&1; then
  pass "make install DESTDIR=... PREFIX=... runs"
else
  fail "make install" "$(tail -5 "$work/make.log")"
fi
bin=$stage$prefix/bin
man1=$stage$prefix/share/man/man1
missing=""
for f in "$bin/vop" "$bin/kelvox-sfx" "$man1/vop.1" "$man1/kelvox-sfx.1" \
         "$stage$prefix/share/bash-completion/completions/vop"; do
  [ -f "$f" ] || missing="$missing ${f#$stage}"
done
[ -x "$bin/vop" ] && [ -x "$bin/kelvox-sfx" ] || missing="$missing (programs not executable)"
for stub in kelvox-sfx.exe kelvox-sfx-console.exe; do
  if [ -f "$build/win32/bin/$stub" ] && ! cmp -s "$build/win32/bin/$stub" "$bin/$stub"; then
    missing="$missing $prefix/bin/$stub"
  fi
done
if [ -z "$missing" ]; then pass "the staged install holds the programs, stubs, manual pages, completion"
else fail "the staged install" "missing:$missing"; fi
if [ -n "$(find "$stage" -path "$stage$prefix" -prune -o -type f -print)" ]; then
  fail "nothing lands outside DESTDIR/PREFIX" "$(find "$stage" -path "$stage$prefix" -prune -o -type f -print)"
else
  pass "nothing lands outside DESTDIR/PREFIX"
fi

# The manual pages in the man format: rendered, without a warning.
for page in vop kelvox-sfx; do
  out=$(MANWIDTH=80 man --warnings -l "$man1/$page.1" 2>"$work/warn.txt")
  if [ ! -s "$work/warn.txt" ] && grep -q '^NAME' <<<"$out" && grep -q "$page" <<<"$out"; then
    pass "$page(1) renders without warnings"
  else
    fail "$page(1) renders without warnings" "$(head -5 "$work/warn.txt")"
  fi
done

# Every option the completion offers is one `vop COMMAND --help` names (or --help itself).
# shellcheck disable=SC1090
source "$stage$prefix/share/bash-completion/completions/vop"
unknown=""
for command in a x t l; do
  help=$("$bin/vop" "$command" --help 2>&1)
  COMP_WORDS=(vop "$command" -) COMP_CWORD=2 COMPREPLY=()
  _vop
  [ "${#COMPREPLY[@]}" -gt 2 ] || unknown="$unknown ($command: nothing offered)"
  for option in "${COMPREPLY[@]}"; do
    [ "$option" = --help ] && continue  # what prints the help is not in it
    grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$help" || unknown="$unknown $command:$option"
  done
done
if [ -z "$unknown" ]; then pass "the completion offers only options vop has"
else fail "the completion offers only options vop has" "$unknown"; fi

# The installed vop finds the POSIX installer beside it.
mkdir -p "$work/pkg" && printf 'hello\n' > "$work/pkg/a.txt"
if (cd "$work" && "$bin/vop" a -q --sfx posix setup pkg && ./setup --target out </dev/null >run.log 2>&1) &&
   cmp -s "$work/pkg/a.txt" "$work/out/pkg/a.txt"; then
  pass "the installed vop makes an installer with the installed stub"
else
  fail "the installed vop makes an installer" "$(tail -3 "$work/run.log" 2>/dev/null)"
fi

summary install
