#!/usr/bin/env bash
# End-to-end tests of the archiver's and the console installer's convenience options: --version,
# names and masks for x and t, l --json and -v, a --exclude and @LIST, the option forms, -C,
# reproducible archives, --sfx kinds and the install script written from options, the
# installer's --target, --list, --check, --noexec, --quiet and --help. Prints "PASS name" /
# "FAIL name: why" / "SKIP name: why" per case and a last line "options: N passed, N failed,
# N skipped".
# Usage: vop_options.sh native|wine BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-options.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$root/tests/e2e/lib.sh"
check() {  # check NAME CONDITION-COMMAND... ; the log of the case is log.txt
  local name=$1; shift
  if "$@"; then pass "$name"; else fail "$name" "$(tail -3 log.txt 2>/dev/null | tr '\n' ' ')"; fi
}

if [ "$mode" = wine ]; then
  tree=${KELVOX_WINE_TREE:-$("$root/scripts/wine-tree.sh")} || { echo "FAIL Wine cannot start"; exit 1; }
  bin=$build/$tree/bin
  vop() { "$root/scripts/wine.sh" "$build" "$bin/vop.exe" "$@"; }
else
  bin=$build/${KELVOX_NATIVE_TREE:-native}/bin
  vop() { "$bin/vop" "$@"; }
fi

mkdir -p src/docs src/build src/deep/er
printf 'readme\n' > src/readme.txt
printf 'notes\n' > src/docs/notes.txt
printf 'object' > src/build/main.o
printf 'code' > src/main.c
printf 'deep' > src/deep/er/leaf.txt
vop a -q arc.vop src >log.txt 2>&1 || fail "vop a for the option cases" "$(cat log.txt)"

# --- names and masks for x and t -------------------------------------------------------------
listing() { (cd "$1" && find . -type f | sort | tr '\n' ' '); }
names_case() {  # names_case NAME EXPECTED-FILES MASK...
  local name=$1 expected=$2; shift 2
  rm -rf out
  vop x -q -o out arc.vop "$@" >log.txt 2>&1
  local got; got=$(listing out 2>/dev/null)
  if [ "$got" = "$expected" ]; then pass "vop x $name"; else fail "vop x $name" "got '$got'"; fi
}
names_case "with a folder's name" "./src/docs/notes.txt " src/docs
names_case "with a mask for every folder" "./src/deep/er/leaf.txt ./src/docs/notes.txt ./src/readme.txt " '*.txt'
names_case "with a path mask and '?'" "./src/main.c " 'src/mai?.*'
names_case "with two names" "./src/build/main.o ./src/main.c " src/main.c 'SRC/BUILD'
vop t arc.vop >log.txt 2>&1
check "vop t says Testing for each entry, never Extracting" \
  grep -q "^Testing src.readme.txt" log.txt && ! grep -q "Extracting" log.txt
vop a -q none.vop src/readme.txt NOPE.txt >log.txt 2>&1; status=$?
check "vop a with a missing PATH: cannot read it, with the system's reason" \
  [ $status -eq 6 ] && grep -q "^vop: cannot read NOPE.txt: ." log.txt && [ ! -e none.vop ]
vop t arc.vop nothing-here >log.txt 2>&1; status=$?
check "vop t with a name that selects nothing warns" \
  [ $status -eq 1 ] && grep -q "no entries match" log.txt

# --- l --json and -v -------------------------------------------------------------------------
vop l --json arc.vop arc.vop >list.json 2>log.txt
python3 - list.json >log.txt 2>&1 <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
assert len(entries) == 20, len(entries)  # 5 files and 5 folders, twice
byname = {e["name"]: e for e in entries}
leaf = byname["src/deep/er/leaf.txt"]
assert leaf["type"] == "file" and leaf["size"] == 4 and leaf["archive"] == "arc.vop", leaf
assert byname["src/docs"]["type"] == "folder"
fields = {"archive", "name", "type", "size", "packed", "method", "version", "host", "attributes",
          "mode", "modified", "crc32", "encrypted", "solid", "split_before", "split_after"}
for e in entries:
    assert set(e) == fields, set(e) ^ fields
    assert len(e["crc32"]) == 8 and e["encrypted"] is False
PY
check "vop l --json parses back with every field" [ $? -eq 0 ]

# --- --exclude and @LIST ---------------------------------------------------------------------
rm -f ex.vop
vop a -q --exclude '*.o' --exclude src/deep ex.vop src >log.txt 2>&1
vop l --json ex.vop >ex.json 2>>log.txt
got=$(python3 -c 'import json,sys; print(" ".join(sorted(e["name"] for e in json.load(open(sys.argv[1])))))' ex.json)
check "vop a --exclude leaves out names and folders" \
  [ "$got" = "src src/build src/docs src/docs/notes.txt src/main.c src/readme.txt" ]
vop a -q --exclude '/abs' bad.vop src >log.txt 2>&1; status=$?
check "vop a --exclude with a mask that can never match is refused" [ $status -eq 2 ] && [ ! -e bad.vop ]
printf 'src/readme.txt\r\n\nsrc/docs\n' > paths.lst
vop a -q list.vop @paths.lst >log.txt 2>&1
vop l --json list.vop >list2.json 2>>log.txt
got=$(python3 -c 'import json,sys; print(" ".join(sorted(e["name"] for e in json.load(open(sys.argv[1])))))' list2.json)
check "vop a @LIST reads paths one per line" [ "$got" = "docs docs/notes.txt readme.txt" ]
vop a -q none.vop @missing.lst >log.txt 2>&1; status=$?
check "vop a @LIST with a missing list fails" [ $status -eq 6 ]

# --- progress: on a terminal only, never with -q ------------------------------------------------
if [ "$mode" = native ] && ! command -v script >/dev/null; then
  skip "progress on a terminal" "no script program"
elif [ "$mode" = native ]; then
  seeded_bytes 6 3000000 > big.bin && vop a -q --method store big.vop big.bin >/dev/null 2>&1
  script -qfec "$bin/vop t big.vop" /dev/null >tty.txt 2>&1
  vop t big.vop >log.txt 2>&1
  script -qfec "$bin/vop t -q big.vop" /dev/null >tty-quiet.txt 2>&1
  check "progress with bytes on a terminal, none without one or with -q" \
    grep -q "%  3.0 MB of 3.0 MB" tty.txt && ! grep -q "%" log.txt && ! grep -q "%" tty-quiet.txt
  # At the end the line stays, at 100 %, and what follows starts on a line of its own.
  rm -f big2.vop && script -qfec "$bin/vop a --method store big2.vop big.bin" /dev/null >tty-add.txt 2>&1
  ends_at_100() { python3 -c 'import re, sys
sys.exit(not re.search(r"100%[^\r\n]*\x1b\[K\r*\n" + sys.argv[2], open(sys.argv[1], errors="replace").read()))' "$@"; }
  check "vop t and vop a end their progress line at 100 % before the last words" \
    ends_at_100 tty.txt "All OK" && ends_at_100 tty-add.txt "Done: big2.vop"
fi

# --- -j: the same archive for any number of threads ---------------------------------------------
mkdir -p jobs && cp -r src jobs/ && seeded_bytes 7 2500000 > jobs/noise.bin
python3 -c "
import sys
for i in range(40):
    open('jobs/text%d.txt' % i, 'w').write(''.join('line %d of file %d\\n' % (j, i) for j in range(i * 900)))
"
seq 1 400000 > jobs/numbers.txt
vop a -q -j 1 j1.vop jobs >log.txt 2>&1 && vop a -q -j 4 j4.vop jobs >>log.txt 2>&1
check "vop a -j 1 and -j 4 give the same bytes" cmp j1.vop j4.vop
mkdir -p v1 v4
vop a -q -j 1 --volume 400k v1/arc.vop jobs >log.txt 2>&1 && vop a -q -j 4 --volume 400k v4/arc.vop jobs >>log.txt 2>&1
same=yes
for f in v1/*; do cmp -s "$f" "v4/${f#v1/}" || same=no; done
check "vop a -j 1 and -j 4 give the same volumes" [ "$same" = yes ] && [ "$(ls v1 | wc -l)" -ge 3 ] && [ "$(ls v1 | wc -l)" = "$(ls v4 | wc -l)" ]
vop a -q -j 0 j0.vop jobs >log.txt 2>&1; status=$?
check "vop a -j 0 is refused" [ $status -eq 2 ]

# --- the option forms: -jN, --opt=value, clusters, "--" --------------------------------------
names_of() {  # the entry names of an archive, sorted, on one line
  vop l --json "$1" 2>/dev/null |
    python3 -c 'import json, sys; print(" ".join(sorted(e["name"] for e in json.load(sys.stdin))))'
}
printf 'dash\n' > ./-dash.txt
rm -f f1.vop f2.vop
vop a -qj1 --level=2 f1.vop -- -dash.txt >log.txt 2>&1 && vop a --jobs=2 --level 2 -q -- f2.vop -dash.txt >>log.txt 2>&1
check "vop a -j1, --jobs=2, --level=2 and -- are accepted (same bytes)" \
  cmp f1.vop f2.vop && [ "$(names_of f1.vop)" = "-dash.txt" ]
rm -rf out && vop x -qyo out f1.vop >log.txt 2>&1
check "vop x -qyo DIR: clustered flags and a value at the end" [ -f out/-dash.txt ]
vop a --bogus f3.vop src >log.txt 2>&1; status=$?
check "vop a with an unknown option: exit 2, the option named, the usage" \
  [ $status -eq 2 ] && grep -q "^vop: unknown option --bogus" log.txt && grep -q "^Usage: vop a " log.txt && [ ! -e f3.vop ]
vop t --quiet=yes f1.vop >log.txt 2>&1; status=$?
check "vop t refuses a value for a flag" [ $status -eq 2 ] && grep -q -- "--quiet takes no value" log.txt

# --- -C DIR: the PATHs after it are in DIR and stored without it --------------------------------
mkdir -p cdir/app/sub
printf 'dot\n' > cdir/app/.env && printf 'top\n' > cdir/app/top.txt && printf 'leaf\n' > cdir/app/sub/leaf.txt
rm -f c1.vop c2.vop
vop a -q c1.vop -C cdir/app . >log.txt 2>&1
check "vop a -C DIR . stores what DIR holds at the top, dot files too" \
  [ "$(names_of c1.vop)" = ".env sub sub/leaf.txt top.txt" ]
vop a -q -C cdir c2.vop app/sub --directory=app top.txt >log.txt 2>&1
check "-C repeated: each relative to the one before; ARCHIVE stays where typed" \
  [ -f c2.vop ] && [ "$(names_of c2.vop)" = "sub sub/leaf.txt top.txt" ]

# --- reproducible archives: the names in byte order, times clamped to SOURCE_DATE_EPOCH --------
# The same tree twice, made in opposite orders and at other times (all newer than the epoch but
# one older file): with -C the folder's name is not stored, and the archives are the same bytes.
repro_names=".dot B.txt Z/inner.txt _x.txt a.txt a/b/deep.txt old.txt"
make_repro() {  # make_repro DIR NAME...: each file holds its own name
  local d=$1 n; shift
  for n in "$@"; do mkdir -p "$d/$(dirname "$n")" && printf '%s\n' "$n" > "$d/$n"; done
}
make_repro repro1/app $repro_names
make_repro repro2/tree $(printf '%s\n' $repro_names | tac)
find repro1 -exec touch -d '2040-01-02 03:04:05' {} + && find repro2 -exec touch -d '2041-06-07 08:09:10' {} +
touch -d '2001-02-03 04:05:06' repro1/app/old.txt repro2/tree/old.txt
rm -f r1.vop r2.vop
SOURCE_DATE_EPOCH=1700000000 vop a -q r1.vop -C repro1/app . >log.txt 2>&1 &&
  SOURCE_DATE_EPOCH=1700000000 vop a -q r2.vop -C repro2/tree . >>log.txt 2>&1
check "vop a with SOURCE_DATE_EPOCH: the same tree made otherwise gives the same bytes" cmp r1.vop r2.vop
vop l --json r1.vop >r1.json 2>log.txt
python3 - r1.json >log.txt 2>&1 <<'PY'
import datetime, json, sys
entries = json.load(open(sys.argv[1]))
folders = {}
for e in entries:
    parent, _, name = e["name"].rpartition("/")
    folders.setdefault(parent, []).append(name.encode())
for parent, names in folders.items():
    assert names == sorted(names), (parent, names)
epoch = datetime.datetime.fromtimestamp(1700000000).strftime("%Y-%m-%dT%H:%M:%S.0000000")
for e in entries:
    want = "2001-02-03T04:05:06.0000000" if e["name"] == "old.txt" else epoch
    assert e["modified"] == want, (e["name"], e["modified"], want)
PY
check "every folder's names in byte order; later times clamped, an older one kept" [ $? -eq 0 ]
SOURCE_DATE_EPOCH=soon vop a -q r3.vop repro1 >log.txt 2>&1; status=$?
check "vop a refuses a SOURCE_DATE_EPOCH that is not a number" \
  [ $status -eq 2 ] && [ ! -e r3.vop ] && grep -q SOURCE_DATE_EPOCH log.txt

# --- --version -----------------------------------------------------------------------------------
vop --version >log.txt 2>&1
check "vop --version" grep -qE '^vop [0-9]+\.[0-9]+\.[0-9]+ ' log.txt

# --- --sfx kinds -------------------------------------------------------------------------------
vop a -q --sfx bogus-kind inst src >log.txt 2>&1; status=$?
check "vop a --sfx with an unknown kind is refused" [ $status -eq 2 ] && grep -q "unknown installer kind" log.txt
if [ "$mode" = wine ]; then
  # The default kind on Windows is the GUI installer, found next to vop.exe.
  vop a -q --sfx --title "Wine kind" inst.exe src >log.txt 2>&1; status=$?
  check "vop.exe a --sfx finds the Windows stub next to vop.exe" \
    [ $status -eq 0 ] && [ "$(head -c 2 inst.exe)" = MZ ]
  summary options
  exit
fi
vop a -q --sfx windows inst src >log.txt 2>&1; status=$?
check "vop a --sfx windows without the stub next to vop names what is missing" \
  [ $status -eq 6 ] && grep -q "kelvox-sfx.exe" log.txt
# Branding options rewrite a Windows stub only (tests/e2e/branding.sh brands one under Wine).
branding_refused() {  # NAME MESSAGE OPTIONS...
  local name=$1 message=$2
  shift 2
  rm -f branded
  vop a -q "$@" branded src >log.txt 2>&1; status=$?
  check "$name" eval '[ $status -eq 2 ] && grep -q "$message" log.txt && [ ! -e branded ]'
}
branding_refused "vop a --execution-level refuses the POSIX stub" "is not a Windows program" \
  --sfx posix --execution-level requireAdministrator
branding_refused "vop a --version-info without --sfx is refused" "they need --sfx" \
  --version-info ProductName=Tool

# An instrumented stub is too large for its archive to be found: the installer cases need the
# product's programs.
if [ "${KELVOX_SKIP_STUB_SIZE:-0}" = 1 ]; then
  skip "installer option cases" "instrumented stub, too large for its archive to be found"
  summary options
  exit
fi

# --- the install script from options, run by the console installer ------------------------------
printf 'Welcome\nSetup=touch pwned\n}\nOverwrite=2\n' > text.txt
vop a -q --sfx posix --title "Options demo" --text text.txt --path '.\inst dir' \
  --setup 'touch setup-ran' inst src >log.txt 2>&1; status=$?
vop l -v inst >listing.txt 2>&1
check "vop a --sfx posix writes the script from the options (shown by vop l -v)" \
  [ $status -eq 0 ] && [ -x inst ] && grep -q '| Title=Options demo' listing.txt && \
  grep -q '| Setup=touch setup-ran' listing.txt
vop a -q --sfx posix --no-solid inst-separate src >log.txt 2>&1
vop l -v inst-separate >listing2.txt 2>&1
check "an installer is solid by default, --no-solid makes it not" \
  grep -q "self-extracting, solid" listing.txt && grep -q "self-extracting" listing2.txt && \
  ! grep -q "solid" listing2.txt
mkdir run1 && (cd run1 && ../inst -s </dev/null >../log.txt 2>&1)
check "a text line that reads as a command stays text" \
  [ -f "run1/inst dir/src/main.c" ] && [ ! -e "run1/inst dir/pwned" ] && [ -e "run1/inst dir/setup-ran" ]
mkdir run2 && (cd run2 && ../inst --noexec --quiet -s </dev/null >../log.txt 2>&1)
check "installer --noexec skips Setup; --quiet prints nothing" \
  [ -f "run2/inst dir/src/main.c" ] && [ ! -e "run2/inst dir/setup-ran" ] && [ ! -s log.txt ]
mkdir run3 && (cd run3 && ../inst --target "my target/with spaces" --noexec </dev/null >../log.txt 2>&1)
check "installer --target into a folder with spaces" \
  [ -f "run3/my target/with spaces/src/docs/notes.txt" ] && [ ! -e "run3/inst dir" ]
./inst --list >log.txt 2>&1; status=$?
check "installer --list" [ $status -eq 0 ] && grep -q "src/deep/er/leaf.txt" log.txt && grep -q "^5 files, 5 folders" log.txt
# An installer in volumes: --list walks them all, as extraction does (entries begin in the
# second volume).
mkdir -p vsrc && seeded_bytes 8 150000 > vsrc/one.bin && seeded_bytes 9 150000 > vsrc/two.bin
printf 'after\n' > vsrc/last.txt
vop a -q --sfx posix --volume 100k --method store vinst vsrc >log.txt 2>&1
./vinst.part1 --list >log.txt 2>&1; status=$?
check "installer --list of an installer in volumes lists every volume" \
  [ $status -eq 0 ] && [ -e vinst.part2 ] && grep -q "  vsrc/one.bin" log.txt && \
  grep -q "  vsrc/two.bin" log.txt && grep -q "  vsrc/last.txt" log.txt && grep -q "^3 files, 1 folders" log.txt
# The brief form of an installer of a folder's contents: "posix" is the stub's kind, setup the
# installer's name, and "." after -C app stores what app holds.
(cd cdir && vop a -q --sfx posix setup -C app . >../log.txt 2>&1 && ./setup --list >../list.txt 2>&1)
check "vop a --sfx posix setup -C app . makes an installer of app's contents" \
  grep -q "  \.env$" list.txt && grep -q "  sub/leaf.txt$" list.txt && ! grep -q "app" list.txt
./inst --check >log.txt 2>&1; status=$?
check "installer --check says Testing" [ $status -eq 0 ] && grep -q "All OK" log.txt && \
  grep -q "^Testing src/main.c" log.txt && ! grep -q "Extracting" log.txt
./inst --help >log.txt 2>&1; status=$?
check "installer --help" [ $status -eq 0 ] && grep -q -- "--target DIR" log.txt
./inst --target >log.txt 2>&1; status=$?
check "installer --target without a folder is refused" [ $status -eq 2 ]
# A damaged copy: the last file's data flipped; --check finds it.
cp inst broken && size=$(stat -c %s broken)
printf '\xff\xff\xff\xff' | dd of=broken bs=1 seek=$((size - 40)) conv=notrunc 2>/dev/null
./broken --check >log.txt 2>&1; status=$?
check "installer --check of a damaged installer fails" [ $status -ne 0 ]
summary options
