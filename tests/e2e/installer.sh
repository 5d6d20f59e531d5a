#!/usr/bin/env bash
# End-to-end runs of installers made with `vop a --sfx` and an install script as comment, using
# all 13 commands: natively (kelvox-sfx) or under Wine (kelvox-sfx-console.exe, the console form).
# Prints "PASS name" / "FAIL name: why" per case and a last line
# "installer: N passed, N failed, N skipped".
# Usage: installer.sh native|wine BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-installer.XXXXXX")
trap 'umount "$work/noexec" 2>/dev/null; chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
. "$root/tests/e2e/lib.sh"

if [ "$mode" = wine ]; then
  tree=${KELVOX_WINE_TREE:-$("$root/scripts/wine-tree.sh")} || { echo "FAIL Wine cannot start"; exit 1; }
  bin=$build/$tree/bin
  ext=.exe
  place=$work/$tree
  winpath() { local p=${1//\//\\}; echo "Z:$p"; }
  if [ "$tree" = win64 ]; then
    prefix=$build/wineprefix64 loader=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver64
  else
    prefix=$build/wineprefix loader=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32
  fi
  [ -x "$server" ] || server=wineserver
  # The prefix is made (by wine.sh) on the first run of a program of the tree.
  "$root/scripts/wine.sh" "$build" "$bin/vop.exe" --help >/dev/null 2>&1
  # Programs in any folder, and Wine's own (reg.exe, winepath.exe), in the tree's prefix.
  run_program() {
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEPREFIX=$prefix \
      "$loader" "$@"
  }
  # Setup programs outlive a Windows installer that is not in TempMode: wait for them.
  settle() { WINEPREFIX=$prefix "$server" -w 2>/dev/null; }
else
  bin=$build/native/bin
  ext=
  place=$work/native
  winpath() { echo "$1"; }
  run_program() { "$@"; }
  settle() { :; }
fi
mkdir -p "$place"
cd "$place"
if [ "$mode" = wine ]; then stub_program=kelvox-sfx-console.exe; else stub_program=kelvox-sfx; fi
cp "$bin/$stub_program" stub$ext
probe=$(winpath "$bin/kelvox-probe$ext")
export KELVOX_PROBE_LOG
KELVOX_PROBE_LOG=$(winpath "$work/probe.log")
export KELVOX_E2E_NAME=e2e

# Packs pkg/ with the script text $1 into the installer $2.
make_installer() {
  printf '%s' "$1" > script.txt
  run_program "$bin/vop$ext" a -q --sfx stub$ext --comment script.txt "$2" pkg >vop.log 2>&1 &&
    chmod +x "$2"
}

mkdir -p pkg && printf 'alpha\n' > pkg/a.txt
stamp=$$-$RANDOM
sub="Kelvox e2e $stamp"
script=";Kelvox SFX end-to-end installer
Title=Kelvox e2e
Text=Welcome %KELVOX_E2E_NAME%
Text
{
Setup=$probe block
}
Path=.\\dest
SavePath
Silent=2
Overwrite=1
ExtSign=ignored
License=Terms
{
You agree.
}
Presetup=$probe pre
Delete=old*.txt
Setup=$probe post
Shortcut=P,pkg\\a.txt --opt,$sub,Kelvox test shortcut,Alpha
"
if ! make_installer "$script" inst$ext; then
  fail "installer with every command: made" "$(tail -3 vop.log)"
  echo "installer: $passed passed, $failed failed"
  exit 1
fi

# A value left by an earlier, broken-off run would redirect Path.
if [ "$mode" = wine ]; then
  run_program reg.exe delete 'HKCU\Software\Kelvox SFX' /v dest /f >/dev/null 2>&1
fi

# --- a licence, no terminal, no silent switch: declined --------------------------------------
rm -f "$work/probe.log"
run_program "$place/inst$ext" </dev/null >out.txt 2>&1
status=$?
if [ $status -eq 255 ] && [ ! -e dest ] && [ ! -e "$work/probe.log" ] && grep -q 'declined' out.txt; then
  pass "licence declined without a terminal: exit 255, nothing extracted or started"
else
  fail "licence declined without a terminal" "status $status: $(tail -3 out.txt)"
fi

# --- the silent switch: every pass runs -----------------------------------------------------
if [ "$mode" = native ]; then
  export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
fi
mkdir -p dest && printf 'old\n' > dest/old1.txt && printf 'keep\n' > dest/keep.txt
rm -f "$work/probe.log"
run_program "$place/inst$ext" -s extra </dev/null >out.txt 2>&1
status=$?
settle
log=$(cat "$work/probe.log" 2>/dev/null)
if [ $status -eq 0 ] && [ "$(cat dest/pkg/a.txt 2>/dev/null)" = alpha ]; then
  pass "silent run extracts into Path"
else
  fail "silent run extracts into Path" "status $status: $(tail -3 out.txt)"
fi
if [ ! -e dest/old1.txt ] && [ -e dest/keep.txt ]; then pass "Delete removes what matches, keeps the rest"
else fail "Delete" "$(ls dest)"; fi
first=$(head -1 "$work/probe.log" 2>/dev/null)
tail_seen=$(grep -c -- '-s.extra' "$work/probe.log" 2>/dev/null)
if [[ "$first" == *pre* ]] && [ "$tail_seen" = 3 ] && grep -q post "$work/probe.log" &&
   grep -q block "$work/probe.log"; then
  pass "Presetup first, Setup (also from a block line) after, each with the tail"
else
  fail "Presetup and Setup with the tail" "$log"
fi
if [ "$mode" = native ]; then
  if grep -qx "cwd=$place/dest" "$work/probe.log"; then pass "programs start in the destination"
  else fail "programs start in the destination" "$log"; fi
  if [ "$(cat "$work/config/kelvox-sfx/dest" 2>/dev/null)" = "$place/dest" ]; then
    pass "SavePath remembers the destination as an absolute path"
  else
    fail "SavePath remembers the destination" "$(ls -R "$work/config" 2>&1)"
  fi
  desktop="$work/data/applications/$sub/Alpha.desktop"
  if grep -qF "Exec=\"$place/dest/pkg/a.txt\" \"--opt\"" "$desktop" 2>/dev/null &&
     grep -qx 'Comment=Kelvox test shortcut' "$desktop"; then
    pass "Shortcut writes a .desktop file in the applications folder"
  else
    fail "Shortcut .desktop file" "$(cat "$desktop" 2>&1)"
  fi
  printf 'dest2\n' > "$work/config/kelvox-sfx/dest"
else
  if run_program reg.exe query 'HKCU\Software\Kelvox SFX' /v dest 2>/dev/null | tr -d '\r' |
     grep -qxF "    dest    REG_SZ    $(winpath "$place/dest")"; then
    pass "SavePath remembers the destination in the registry as an absolute path"
  else
    fail "SavePath remembers the destination in the registry" "$(run_program reg.exe query 'HKCU\Software\Kelvox SFX' 2>&1 | tr -d '\r')"
  fi
  link=$(find "$prefix/drive_c/users" -path "*/$sub/Alpha.lnk" 2>/dev/null | head -1)
  if [ -n "$link" ] && [[ "$(dirname "$(dirname "$link")")" == */Programs ]]; then
    pass "Shortcut writes a .lnk in the programs folder"
  else
    fail "Shortcut .lnk in the programs folder" "not found"
  fi
  [ -n "$link" ] && rm -rf "$(dirname "$link")"
  run_program reg.exe add 'HKCU\Software\Kelvox SFX' /v dest /t REG_SZ /d dest2 /f >/dev/null 2>&1
fi

# --- the remembered destination replaces Path ----------------------------------------------
rm -f "$work/probe.log"
run_program "$place/inst$ext" -s </dev/null >out.txt 2>&1
settle
if [ -e dest2/pkg/a.txt ]; then pass "Path gives way to the remembered destination"
else fail "Path gives way to the remembered destination" "$(tail -3 out.txt)"; fi
if [ "$mode" = wine ]; then
  run_program reg.exe delete 'HKCU\Software\Kelvox SFX' /v dest /f >/dev/null 2>&1
fi

# --- the script's actions stay in the destination ----------------------------------------------
# What an archive's author could aim at: files and folders beside the destination, a link that
# was already in it, a shortcut folder above the desktop, and a start-up entry despite --noexec.
if [ "$mode" = native ]; then
  export XDG_DESKTOP_DIR=$work/home/Desktop
  desktop_root=$work/home
else
  desktop_root=$prefix/drive_c/users
fi
startup_entries() {
  if [ "$mode" = native ]; then ls "$work/config/autostart" 2>/dev/null | grep -c evilstart
  else find "$prefix/drive_c/users" -iname 'evilstart*' 2>/dev/null | grep -c .; fi
}
if make_installer 'Path=.\confined
Silent=1
Delete=..\victim.txt
Delete=..\somefolder
Delete=link\*.txt
Delete=sub\..\..\victim2.txt
Delete=own.txt
Shortcut=D,pkg\a.txt,..\ESCAPED,text,evil
Shortcut=T,pkg\a.txt,,text,evilstart
' confine$ext; then
  for how in "-s" "--target confined --noexec -s"; do
    rm -rf confined outside somefolder && mkdir -p confined outside somefolder
    printf 'v\n' > victim.txt && printf 'v\n' > victim2.txt && printf 'f\n' > somefolder/f.txt
    printf 'x\n' > outside/x.txt && printf 'o\n' > confined/own.txt
    ln -s ../outside confined/link
    # shellcheck disable=SC2086
    run_program "$place/confine$ext" $how </dev/null >out.txt 2>&1
    status=$?
    settle
    if [ $status -eq 0 ] && [ -e victim.txt ] && [ -e victim2.txt ] && [ -e somefolder/f.txt ] &&
       [ -e outside/x.txt ] && [ ! -e confined/own.txt ] && [ -e confined/pkg/a.txt ]; then
      pass "Delete stays in the destination: not through '..' nor a link there before ($how)"
    else
      fail "Delete stays in the destination ($how)" "status $status, left: $(ls . outside confined | tr '\n' ' '): $(tail -3 out.txt)"
    fi
    escaped=$(find "$desktop_root" -name 'ESCAPED*' 2>/dev/null | head -1)
    if [ -z "$escaped" ]; then pass "a shortcut's folder stays below the desktop ($how)"
    else fail "a shortcut's folder stays below the desktop ($how)" "$escaped"; fi
    find "$desktop_root" -iname 'evil.*' -delete 2>/dev/null
    if [ "$how" = -s ]; then
      if [ "$(startup_entries)" -ge 1 ]; then pass "a start-up shortcut is made without --noexec"
      else fail "a start-up shortcut is made without --noexec" "none found"; fi
      find "$desktop_root" "$work/config" -iname 'evilstart*' -delete 2>/dev/null
    elif [ "$(startup_entries)" -eq 0 ]; then pass "--noexec makes no shortcut, no start-up entry"
    else fail "--noexec makes no shortcut" "$(find "$desktop_root" "$work/config" -iname 'evilstart*' 2>/dev/null)"; fi
  done
  find "$desktop_root" "$work/config" -iname 'evilstart*' -delete 2>/dev/null
else
  fail "confining installer made" "$(tail -3 vop.log)"
fi

# --- the installer as the first volume of a set ----------------------------------------------
mkdir -p vpkg && seeded_bytes 10 200000 > vpkg/big.bin && printf 'beta\n' > vpkg/b.txt
printf 'Path=.\\vdest\r\nSilent=1\r\nOverwrite=1\r\n' > vscript.txt
if run_program "$bin/vop$ext" a -q --sfx stub$ext --comment vscript.txt --volume 64k vinst$ext vpkg \
     >vop.log 2>&1; then
  first=vinst.part1$ext
  count=$(ls vinst.part* | wc -l)
  run_program "$place/$first" -s </dev/null >out.txt 2>&1
  status=$?
  if [ $status -eq 0 ] && [ "$count" -ge 4 ] && cmp -s vdest/vpkg/big.bin vpkg/big.bin &&
     cmp -s vdest/vpkg/b.txt vpkg/b.txt; then
    pass "installer as the first of $count volumes extracts the set"
  else
    fail "installer as the first volume" "status $status, $count volumes: $(tail -3 out.txt)"
  fi
  # Without its third volume: named, cancelled (no terminal), nothing broken left behind.
  rm -rf vdest
  third=$(ls vinst.part3*)
  mv "$third" third.keep
  run_program "$place/$first" -s </dev/null >out.txt 2>&1
  status=$?
  if [ $status -eq 3 ] && grep -qF "$third" out.txt && grep -q 'The required volume is absent' out.txt &&
     [ ! -e vdest/vpkg/big.bin ]; then
    pass "installer with a missing volume names it and stops (exit 3)"
  else
    fail "installer with a missing volume" "status $status: $(tail -3 out.txt)"
  fi
  mv third.keep "$third"
else
  fail "installer as the first volume: made" "$(tail -3 vop.log)"
fi

# --- TempMode: extracted into a private folder, removed at the end ---------------------------
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
if make_installer "TempMode
Setup=$probe temp
" temp$ext; then
  rm -f "$work/probe.log"
  run_program "$place/temp$ext" </dev/null >out.txt 2>&1
  status=$?
  folder=$(sed -n 's/^cwd=//p' "$work/probe.log" 2>/dev/null | tr -d '\r')
  if [ "$mode" = wine ] && [ -n "$folder" ]; then
    folder=$(run_program winepath.exe -u "$folder" 2>/dev/null | tr -d '\r')
  fi
  if [ $status -eq 0 ] && [[ "$(basename "$folder")" == VopSFX* ]] && [ ! -e "$folder" ]; then
    pass "TempMode: Setup ran in the temporary folder, which is gone"
  else
    fail "TempMode" "status $status, folder '$folder': $(tail -3 out.txt)"
  fi
else
  fail "TempMode installer made" "$(tail -3 vop.log)"
fi

# --- --target never makes a temporary folder -----------------------------------------------------
rm -rf "$work/tmp" tdest && mkdir -p "$work/tmp"
if [ -e "$place/temp$ext" ]; then
  rm -f "$work/probe.log"
  run_program "$place/temp$ext" --target tdest </dev/null >out.txt 2>&1
  status=$?
  settle
  # Under Wine the temporary folder is the prefix's, and Wine keeps files of its own in $TMPDIR.
  made=$(find "$work/tmp" ${prefix:+"$prefix/drive_c/users"} -name 'VopSFX*' 2>/dev/null)
  if [ $status -eq 0 ] && [ -e tdest/pkg/a.txt ] && [ -z "$made" ]; then
    pass "TempMode with --target: extracted there, no temporary folder made"
  else
    fail "TempMode with --target" "status $status, made: $made: $(tail -3 out.txt)"
  fi
fi

# --- Ctrl+C: the temporary folder goes too ------------------------------------------------------
if [ "$mode" = native ]; then
  rm -rf "$work/tmp" && mkdir -p "$work/tmp"
  if make_installer 'TempMode
Presetup=/bin/sh -c "kill -INT $PPID"
Setup=/bin/sh -c "touch $KELVOX_PROBE_LOG"
' int; then
    rm -f "$work/probe.log"
    ./int </dev/null >out.txt 2>&1
    status=$?
    if [ $status -eq 255 ] && [ -z "$(ls -A "$work/tmp")" ] && [ ! -e "$work/probe.log" ]; then
      pass "Ctrl+C: exit 255, no Setup, temporary folder removed"
    else
      fail "Ctrl+C" "status $status, left: $(ls -A "$work/tmp"): $(tail -3 out.txt)"
    fi
  else
    fail "Ctrl+C installer made" "$(tail -3 vop.log)"
  fi
fi

# --- POSIX: the arguments after the options reach Setup one by one, unchanged ------------------
if [ "$mode" = native ]; then
  if make_installer "Setup=$probe %sfxname%
" args; then
    rm -f "$work/probe.log"
    ./args --target "$work/t10" -- "a b" 'c"d' 'e\f' 'g h' </dev/null >out.txt 2>&1
    status=$?
    line=$(head -1 "$work/probe.log" 2>/dev/null)
    if [ $status -eq 0 ] && [ "$line" = "$(readlink -f args)|a b|c\"d|e\\f|g h|" ]; then
      pass "Setup gets %sfxname% and the tail's arguments unchanged, one each"
    else
      fail "Setup arguments" "status $status, probe saw '$line': $(tail -3 out.txt)"
    fi
    # A folder that cannot be made: the path in its POSIX form, the message on a line of its own.
    ./args --target /proc/nope -s </dev/null >out.txt 2>&1
    status=$?
    if [ $status -eq 1 ] && grep -qx '"/proc/nope"' out.txt && grep -qx 'folder is not accessible' out.txt; then
      pass "a destination that cannot be used is named, message on its own line"
    else
      fail "a destination that cannot be used" "status $status: $(cat out.txt)"
    fi
  else
    fail "installer for the argument checks made" "$(tail -3 vop.log)"
  fi

  # Only a whole argument -s or /s is the silent switch: a path ending in /s is not.
  rm -f "$work/probe.log"
  run_program "$place/inst$ext" --target "$work/t6" -- /home/me/s </dev/null >out.txt 2>&1
  status=$?
  if [ $status -eq 255 ] && [ ! -e "$work/t6" ] && [ ! -e "$work/probe.log" ] && grep -q declined out.txt; then
    pass "a path ending in /s is no silent switch: the licence is declined without a terminal"
  else
    fail "a path ending in /s is no silent switch" "status $status: $(tail -3 out.txt)"
  fi

  # Texts of the script are shown as written, backslashes included.
  if make_installer 'Title=Tool C:\Title
Text=Match ^a\d+$
License=Terms
{
C:\Evil
}
' shown; then
    ./shown </dev/null >out.txt 2>&1
    if grep -qxF 'Tool C:\Title' out.txt && grep -qxF 'Match ^a\d+$' out.txt &&
       grep -qxF 'C:\Evil' out.txt; then
      pass "title, text and licence keep their backslashes"
    else
      fail "title, text and licence keep their backslashes" "$(cat out.txt)"
    fi
  else
    fail "installer with backslashes in its texts made" "$(tail -3 vop.log)"
  fi
fi

# --- the packager's options: --accept, strict options, -y and --overwrite, Setup's status ------
if [ "$mode" = native ]; then
  # inst has a licence: --accept installs without a terminal, the licence still printed
  # unless --quiet.
  for quiet in "" --quiet; do
    rm -rf "$work/acc" "$work/probe.log"
    # shellcheck disable=SC2086
    ./inst --accept $quiet --target "$work/acc" </dev/null >out.txt 2>&1
    status=$?
    shown=$(grep -c 'You agree.' out.txt)
    if [ $status -eq 0 ] && [ -e "$work/acc/pkg/a.txt" ] && grep -q post "$work/probe.log" 2>/dev/null &&
       [ "$shown" = "$([ -z "$quiet" ] && echo 1 || echo 0)" ]; then
      pass "--accept $quiet: installed without a terminal, licence printed $shown times"
    else
      fail "--accept $quiet" "status $status, licence shown $shown times: $(tail -3 out.txt)"
    fi
  done

  # A word that looks like an option of ours but is none stops the run before anything is done.
  for how in "--taget $work/typo -s" "-s --taget $work/typo" "--accept --yes"; do
    rm -rf "$work/typo" "$work/probe.log"
    # shellcheck disable=SC2086
    ./inst $how </dev/null >out.txt 2>&1
    status=$?
    if [ $status -eq 2 ] && grep -q 'unknown option --' out.txt && grep -q '^Usage: inst ' out.txt &&
       [ ! -e "$work/typo" ] && [ ! -e "$work/probe.log" ]; then
      pass "an unknown option is an error, nothing done ($how)"
    else
      fail "an unknown option is an error ($how)" "status $status: $(cat out.txt)"
    fi
  done

  # Files that exist already, without a terminal: the script's Overwrite= against the
  # command line's choice.
  if make_installer 'Path=.\odest
' over && make_installer 'Path=.\odest
Overwrite=1
' over1; then
    while IFS='|' read -r program how expect; do
      rm -rf odest && mkdir -p odest/pkg && printf 'old\n' > odest/pkg/a.txt
      # shellcheck disable=SC2086
      ./$program $how </dev/null >out.txt 2>&1
      status=$?
      got=$(cat odest/pkg/a.txt)
      if [ $status -eq 0 ] && [ "$got" = "$expect" ]; then
        pass "existing file with $program $how: $expect"
      else
        fail "existing file with $program $how" "status $status, file holds '$got': $(tail -3 out.txt)"
      fi
    done <<'CASES'
over|-s|old
over|-s -y|alpha
over|-y -s|alpha
over|--overwrite 1|alpha
over1|-s|alpha
over1|--overwrite 2 -s|old
over1|--overwrite=0 -s|old
CASES
    if grep -q 'Keeping the existing file' out.txt; then pass "a kept file is named"
    else fail "a kept file is named" "$(cat out.txt)"; fi
  else
    fail "installers for the overwrite checks made" "$(tail -3 vop.log)"
  fi

  # How the Setup program ended is the installer's exit code.
  while read -r expect setup; do
    if ! make_installer "Setup=$setup
" status-inst; then fail "installer with Setup=$setup made" "$(tail -3 vop.log)"; continue; fi
    for quiet in "" --quiet; do
      rm -rf sdest
      # shellcheck disable=SC2086
      ./status-inst $quiet --target sdest </dev/null >out.txt 2>&1
      status=$?
      said=$(grep -c 'ended with exit code\|was ended by signal' out.txt)
      want_said=1
      [ "$expect" = 0 ] && [ -n "$quiet" ] && want_said=0
      [ "$expect" = 6 ] && want_said=0
      if [ $status -eq "$expect" ] && [ "$said" = "$want_said" ]; then
        pass "Setup '$setup' $quiet: exit code $expect, end told $said times"
      else
        fail "Setup '$setup' $quiet" "status $status (want $expect), told $said times: $(cat out.txt)"
      fi
    done
  done <<'CASES'
0 /bin/sh -c "exit 0"
7 /bin/sh -c "exit 7"
137 /bin/sh -c "kill -KILL $$"
6 /no/such/program
CASES

  # On a terminal the progress line ends at 100 % with a line break: the Setup program's
  # output starts on a line of its own.
  if command -v script >/dev/null 2>&1; then
    mkdir -p ppkg && seeded_bytes 71 3000000 > ppkg/big.bin
    if "$bin/vop" a -q --sfx stub --setup '/bin/echo SETUP-OUTPUT' pinst ppkg >vop.log 2>&1; then
      rm -rf pdest
      script -qec "./pinst --target pdest </dev/null" /dev/null 2>&1 | tr -d '\r' > out.txt
      last=$(grep -a '%' out.txt | tail -1)
      if grep -aq '^SETUP-OUTPUT$' out.txt && [[ "$last" == *"100%"* ]]; then
        pass "the progress line ends at 100 % and with a line break"
      else
        fail "the progress line ends at 100 % and with a line break" "$(od -c out.txt | tail -6)"
      fi
    else
      fail "installer for the progress check made" "$(tail -3 vop.log)"
    fi
  fi

  # TempMode with $TMPDIR on a file system mounted noexec: said, with what to do.
  mkdir -p "$work/noexec"
  if mount -t tmpfs -o noexec,size=4m kelvox-noexec "$work/noexec" 2>/dev/null; then
    mkdir -p xpkg && printf '#!/bin/sh\necho ran\n' > xpkg/post.sh && chmod +x xpkg/post.sh
    printf 'TempMode\r\nSetup=xpkg/post.sh\r\n' > xscript.txt
    if "$bin/vop" a -q --sfx stub --comment xscript.txt xinst xpkg >vop.log 2>&1; then
      TMPDIR=$work/noexec ./xinst </dev/null >out.txt 2>&1
      status=$?
      if [ $status -eq 6 ] && grep -q 'mounted noexec' out.txt && grep -q 'TMPDIR' out.txt &&
         grep -q -- '--target' out.txt && ! grep -q '^ran' out.txt &&
         [ -z "$(ls -A "$work/noexec")" ]; then
        pass "TempMode on a noexec TMPDIR: said so, with what to do (exit 6), folder removed"
      else
        fail "TempMode on a noexec TMPDIR" "status $status: $(cat out.txt)"
      fi
    else
      fail "installer for the noexec check made" "$(tail -3 vop.log)"
    fi
    umount "$work/noexec"
  else
    skip "TempMode on a noexec TMPDIR" "no file system of our own can be mounted here"
  fi
fi

# --- Windows: -y or /y answers the replace question with Yes to All, and reaches Setup ----------
if [ "$mode" = wine ]; then
  if make_installer "Path=.\\wdest
Setup=$probe yes
" yes$ext; then
    while IFS='|' read -r how expect; do
      rm -rf wdest "$work/probe.log" && mkdir -p wdest/pkg && printf 'old\n' > wdest/pkg/a.txt
      # shellcheck disable=SC2086
      run_program "$place/yes$ext" $how </dev/null >out.txt 2>&1
      status=$?
      settle
      got=$(tr -d '\r' < wdest/pkg/a.txt)
      if [ $status -eq 0 ] && [ "$got" = "$expect" ] && grep -qF -- "$how" "$work/probe.log" 2>/dev/null; then
        pass "Windows console installer $how: existing file $expect, Setup got the switches"
      else
        fail "Windows console installer $how" "status $status, file '$got', probe: $(cat "$work/probe.log" 2>/dev/null): $(tail -3 out.txt)"
      fi
    done <<'CASES'
-s|old
-s -y|alpha
/s /Y|alpha
CASES
  else
    fail "installer for the Windows -y checks made" "$(tail -3 vop.log)"
  fi
fi

# --- a translated installer: a filled template, vop a --messages, and all else as before -------
# Hebrew (code page 1255) and Japanese (932): the POSIX installer shows its texts in UTF-8, the
# Windows one in the code page's bytes.
if run_program "$bin/vop$ext" messages -o tmpl.txt &&
   "$root/tests/e2e/fill_template.py" tmpl.txt he.txt '[strings]' '"Extracting %s"' 'מחלץ %s' '[strings]' '"Extracting from %s"' 'מחלץ מתוך %s' \
     '[layout]' direction RTL 2>fill.log; then
  if [ "$mode" = native ]; then word='מחלץ'; else word=$(printf '\xee\xe7\xec\xf5'); fi
  printf 'Path=.\\tdest\r\nOverwrite=1\r\n' > tscript.txt
  mkdir -p tpkg && seeded_bytes 72 150000 > tpkg/big.bin && printf 'gamma\n' > tpkg/c.txt
  translated() {  # $1: installer; extra vop options after
    local name=$1
    shift
    run_program "$bin/vop$ext" a -q --sfx stub$ext --comment tscript.txt --messages he.txt \
      --codepage 1255 "$@" "$name" tpkg >vop.log 2>&1
  }
  # Runs installer $1 (no terminal: no questions, a line per file); passes $2 when it extracts
  # everything and shows the translation (a fixed string: code page bytes may be backslashes).
  check_translated() {
    rm -rf tdest
    run_program "$place/$1" </dev/null >out.txt 2>&1
    local status=$?
    if [ $status -eq 0 ] && cmp -s tdest/tpkg/big.bin tpkg/big.bin &&
       LC_ALL=C grep -qF "$word" out.txt; then pass "$2"
    else fail "$2" "status $status: $(tail -3 out.txt)"; fi
  }
  if translated tinst$ext; then
    check_translated tinst$ext "translated installer: its lines in the translation, every file extracted"
    if run_program "$bin/vop$ext" l "tinst$ext" >list.txt 2>&1 && grep -q 'big.bin' list.txt &&
       run_program "$bin/vop$ext" t -q "tinst$ext" >test.txt 2>&1; then
      pass "vop l and vop t read a translated installer"
    else
      fail "vop l and vop t read a translated installer" "$(tail -2 list.txt test.txt)"
    fi
    if [ "$mode" = wine ]; then
      # Signed after building (Authenticode, a certificate of our own): the signature follows
      # the archive, and the installer still finds both the texts and the archive.
      openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Kelvox test' \
        -keyout sign.key -out sign.crt >/dev/null 2>&1
      if osslsigncode sign -certs sign.crt -key sign.key -in tinst$ext -out signed$ext \
           >sign.log 2>&1; then
        check_translated signed$ext "translated installer signed after building"
      else
        fail "translated installer signed after building" "$(tail -2 sign.log)"
      fi
    fi
  else
    fail "translated installer: made" "$(tail -3 vop.log)"
  fi
  if translated tvol$ext --volume 64k; then
    check_translated tvol.part1$ext "translated installer as the first of several volumes"
  else
    fail "translated installer as the first volume: made" "$(tail -3 vop.log)"
  fi
  # Japanese (double-byte code page 932), with two characters whose second byte is a backslash:
  # 表 0x95 0x5C before 示, ソ 0x83 0x5C before フ; the line must come out whole.
  jtext='表示ソフト %s を展開'
  if "$root/tests/e2e/fill_template.py" tmpl.txt ja.txt '[strings]' '"Extracting %s"' "$jtext" \
       2>fill.log &&
     run_program "$bin/vop$ext" a -q --sfx stub$ext --comment tscript.txt --messages ja.txt \
       --codepage 932 jinst$ext tpkg >vop.log 2>&1; then
    word="表示ソフト tpkg"
    if [ "$mode" != native ]; then word=$(printf '%s' "$word" | iconv -f UTF-8 -t CP932); fi
    check_translated jinst$ext "Japanese installer (code page 932): its lines in the translation"
  else
    fail "Japanese installer (code page 932): made" "$(tail -3 vop.log fill.log)"
  fi
else
  fail "translation template written and filled" "$(cat fill.log 2>/dev/null)"
fi

# --- a message block holding the archive's signature, made by hand -----------------------------
# vop never writes one (a text with control characters is refused); an installer that carries one
# finds the false signature first and must stop safely, extracting nothing.
{
  cat stub$ext
  printf '**\052messages\052**\r\n'
  printf '12345678="Vop!\x1a\x07\x00 and more"\r\n'
  printf 'Path=.\\hdest\r\nSilent=1\r\n' > hscript.txt
  run_program "$bin/vop$ext" a -q --comment hscript.txt hostile.vop pkg >/dev/null 2>&1
  cat hostile.vop
} > hostile$ext
chmod +x hostile$ext
run_program "$place/hostile$ext" -s </dev/null >out.txt 2>&1
status=$?
if [ $status -ge 1 ] && [ $status -le 9 ] && [ ! -e hdest/pkg/a.txt ]; then
  pass "a block holding the archive signature: the installer stops with exit $status"
else
  fail "a block holding the archive signature" "status $status: $(tail -3 out.txt)"
fi

summary installer
