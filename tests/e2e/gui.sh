#!/usr/bin/env bash
# The Windows installer's dialogs under Wine and a virtual X display: installers made with
# `vop a --sfx kelvox-sfx.exe` are started and clicked through by tests/gui's driver
# (kelvox-gui-driver.exe), which checks captions, control texts, the progress bar and exit
# codes. Pictures of the dialogs go to BUILD_DIR/screens/. The browser control is switched off
# by Wine's configuration (it has no engine here), so text panes show plain text.
# Prints "PASS name" / "FAIL name: why" per case and a last line
# "gui: N passed, N failed, N skipped".
# Usage: gui.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
tree=${KELVOX_WINE_TREE:-$("$root/scripts/wine-tree.sh")} || { echo "FAIL Wine cannot start"; exit 1; }
bin=$build/$tree/bin
if [ ! -x "$bin/kelvox-gui-driver.exe" ] || [ ! -f "$bin/kelvox-sfx.exe" ]; then
  echo "FAIL GUI tests: $bin lacks kelvox-sfx.exe or kelvox-gui-driver.exe"
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-gui.XXXXXX")
# A virtual display of our own for the whole run, on the first free display number.
. "$root/tests/e2e/lib.sh"
start_xvfb 91 140
if [ -z "$xvfb_pid" ]; then
  echo "FAIL GUI tests: no virtual X display could be started (Xvfb)"
  rm -rf "$work"
  exit 1
fi
screens=$build/screens
mkdir -p "$screens"

# A prefix of its own: its desktop belongs to this display.
if [ "$tree" = win64 ]; then
  loader=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver64 arch=win64
else
  loader=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32 arch=win32
fi
[ -x "$server" ] || server=wineserver
export WINEPREFIX=$build/wineprefix-gui-$tree WINEARCH=$arch WINEDEBUG=-all
# No .NET and no browser engine (mshtml off: the text panes fall back to plain text), no menu
# entries in the real home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap '"$server" -k 2>/dev/null; kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
if [ ! -d "$WINEPREFIX" ]; then
  "$loader" wineboot.exe -i >/dev/null 2>&1
  "$server" -w 2>/dev/null
fi
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
# drive_env: variables for the driver and the installer it starts (a case's locale).
drive_env=()
drive() { env "${drive_env[@]}" "$loader" "$bin/kelvox-gui-driver.exe" "$@" 2>&1; }
shot() { echo shot "$(winpath "$screens/$1.png")"; }

cd "$work"
mkdir -p pkg
printf 'alpha\n' > pkg/a.txt
printf 'beta\n' > pkg/b.txt

# Makes installer $1 of folder $3 (default pkg) with script text $2; extra vop options after.
make_installer() {
  local name=$1 script=$2 folder=${3:-pkg}
  shift 3 2>/dev/null || shift $#
  printf '%s' "$script" > "$name.txt"
  "$loader" "$bin/vop.exe" a -q --sfx "$bin/kelvox-sfx.exe" --comment "$name.txt" "$@" \
    "$name.exe" "$folder" >"$name.log" 2>&1 || echo "FAIL making $name: $(tail -2 "$name.log")"
}
inst() { winpath "$work/$1.exe"; }
# Runs the driver in a fresh folder $1 (made current); the case passes when it prints nothing.
run_case() {
  local folder=$1 name=$2
  shift 2
  local out
  out=$(cd "$folder" && drive "$@")
  if [ -z "$out" ]; then pass "$name"; return 0; fi
  fail "$name" "$out"
  return 1
}
fresh() { rm -rf "$work/$1" && mkdir -p "$work/$1"; }

script=$'Title=Kelvox test\nText=Welcome to the test\nPath=.\\dest\n'
make_installer basic "$script"

# --- silent: no window, everything extracted -------------------------------------------------
fresh silent
if run_case silent "silent run (-s): no window, exit 0" start "$(inst basic)" "-s" hidden 0 &&
   [ "$(cat silent/dest/pkg/a.txt 2>/dev/null)" != alpha ]; then
  fail "silent run extracts into Path" "$(ls -R silent)"
fi

# --- interactive: the start dialog with the script's texts, Install ----------------------------
fresh interactive
run_case interactive "start dialog shows Title, Text and the Path destination; Install extracts and closes" \
  start "$(inst basic)" "" dialog "Kelvox test" text 103 "Welcome to the test" text 101 dest \
  text 1 Install $(shot start-dialog) click 1 gone exit 0 &&
  { [ "$(cat interactive/dest/pkg/b.txt 2>/dev/null)" = beta ] ||
    fail "Install extracts every file" "$(ls -R interactive)"; }

# --- Cancel before Install --------------------------------------------------------------------
fresh cancel
run_case cancel "Cancel before Install: exit 255, nothing extracted" \
  start "$(inst basic)" "" dialog "Kelvox test" click 2 exit 255 &&
  { [ ! -e cancel/dest ] || fail "Cancel before Install leaves no destination" "$(ls -R cancel)"; }

# --- Cancel during a long extraction ----------------------------------------------------------
mkdir -p big && head -c 200M /dev/zero > big/zero.bin
make_installer long $'Title=Long\nPath=.\\dest\n' big --level 1
make_installer automatic $'Title=Automatic\nSilent=2\nPath=.\\dest\n' big --level 1
rm -rf big
fresh automatic
run_case automatic "Silent=2: the dialog shows with the destination fixed and extracts by itself" \
  start "$(inst automatic)" "" dialog Automatic disabled 101 exit 0 &&
  { [ -s automatic/dest/big/zero.bin ] || fail "Silent=2 extracts" "$(ls -R automatic)"; }
fresh long
run_case long "Cancel during extraction: exit 255" \
  start "$(inst long)" "" dialog "Long" click 1 progress 1 click 2 exit 255 &&
  { [ ! -e long/dest/big/zero.bin ] || fail "Cancel during extraction leaves no partial file" \
      "$(ls -l long/dest/big)"; }

# --- licence ----------------------------------------------------------------------------------
licence_script=$'Title=Licensed\nPath=.\\dest\nLicense=Terms of use\n{\nYou agree to be nice.\n}\n'
make_installer licence "$licence_script"
fresh decline
run_case decline "licence dialog: caption and text from the script; Decline gives 255, nothing extracted" \
  start "$(inst licence)" "" dialog "Terms of use" contains 101 "You agree to be nice." \
  text 1 Accept text 2 Decline $(shot licence-dialog) click 2 exit 255 &&
  { [ ! -e decline/dest ] || fail "Decline extracts nothing" "$(ls -R decline)"; }
fresh caret
run_case caret "licence pane opens with the caret at the top and nothing selected" \
  start "$(inst licence)" "" dialog "Terms of use" selection 101 0 0 click 2 exit 255
fresh accept
run_case accept "licence accepted: the start dialog follows, Install extracts" \
  start "$(inst licence)" "" dialog "Terms of use" click 1 dialog "Licensed" click 1 exit 0 &&
  { [ -e accept/dest/pkg/a.txt ] || fail "Accept then Install extracts" "$(ls -R accept)"; }

# --- the TempMode question: Yes extracts into a temporary folder, anything else ends the run -----
make_installer temp $'Title=Temp\nTempMode=Install now?@Title\n'
# The temporary folders of the prefix's user: none may be left behind.
temp_left() { find "$WINEPREFIX/drive_c/users" -maxdepth 5 -name 'VopSFX*' 2>/dev/null; }
temp_case() {
  local answer=$1 word=$2 expect=$3
  fresh "temp$answer"
  run_case "temp$answer" "TempMode question under its title answered $word: exit $expect" \
    start "$(inst temp)" "" dialog Title boxtext "Install now?" click "$answer" exit "$expect" ||
    return
  [ -z "$(temp_left)" ] || fail "TempMode answered $word leaves no temporary folder" "$(temp_left)"
  [ ! -e "$work/temp$answer/pkg" ] ||
    fail "TempMode answered $word extracts nothing into the current folder" "$(ls -R "$work/temp$answer")"
}
temp_case 6 Yes 0
temp_case 7 No 255

# --- the replace prompt's answers ---------------------------------------------------------------
replace_case() {
  local answer=$1 label=$2 expect=$3
  shift 3
  fresh "replace$answer"
  mkdir -p "$work/replace$answer/dest/pkg"
  printf 'old\n' > "$work/replace$answer/dest/pkg/a.txt"
  run_case "replace$answer" "replace prompt: $label" start "$(inst basic)" "" dialog "Kelvox test" \
    click 1 dialog "Confirm file replace" "$@" exit "$expect"
}
replace_case 108 "Yes replaces" 0 text 104 "4 bytes" $(shot replace-prompt) click 108 &&
  { [ "$(cat "$work/replace108/dest/pkg/a.txt")" = alpha ] || fail "Yes replaces the file" "kept"; }
replace_case 109 "No keeps the file" 0 click 109 &&
  { [ "$(cat "$work/replace109/dest/pkg/a.txt")" = old ] || fail "No keeps the file" "replaced"; }
replace_case 110 "Rename writes the new name" 0 click 110 dialog Rename text 101 'pkg\a.txt' \
  type 102 'pkg\renamed.txt' $(shot rename-prompt) click 1 &&
  { [ "$(cat "$work/replace110/dest/pkg/a.txt")" = old ] &&
    [ "$(cat "$work/replace110/dest/pkg/renamed.txt" 2>/dev/null)" = alpha ] ||
    fail "Rename keeps the old file and writes the new one" "$(ls "$work/replace110/dest/pkg")"; }
replace_case 113 "Cancel stops the run: Close, then 255" 255 click 113 dialog "Kelvox test" \
  waittext 1 Close click 1 &&
  { [ "$(cat "$work/replace113/dest/pkg/a.txt")" = old ] || fail "Cancel keeps the file" "replaced"; }

# --- the password prompt ------------------------------------------------------------------------
printf 'right horse\n' > password.txt
make_installer secret $'Title=Secret\nPath=.\\dest\n' pkg --password-file password.txt
fresh wrong
run_case wrong "wrong password: CRC summary box, Close, exit 3" \
  start "$(inst secret)" "" dialog Secret click 1 dialog "Enter password" \
  $(shot password-prompt) type 101 "wrong horse" click 1 dialog Error \
  boxtext "Some installation files are corrupt" click 1 dialog Secret waittext 1 Close \
  $(shot message-window) click 1 exit 3 &&
  { [ ! -e wrong/dest/pkg/a.txt ] || fail "a wrong password leaves no file" "$(ls -R wrong)"; }
fresh right
run_case right "right password: asked once, extracts every file" \
  start "$(inst secret)" "" dialog Secret click 1 dialog "Enter password" \
  type 101 "right horse" click 1 exit 0 &&
  { [ "$(cat right/dest/pkg/b.txt 2>/dev/null)" = beta ] || fail "right password extracts" "$(ls -R right)"; }

# --- a CRC error: the summary box and the Close state --------------------------------------------
mkdir -p crc && printf 'first file\n' > crc/1.txt && printf 'CORRUPTME-0123456789\n' > crc/2.txt
make_installer damaged $'Title=Damaged\nPath=.\\dest\n' crc --method store
python3 - damaged.exe <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.rfind(b'CORRUPTME')
data[at] ^= 0x20
open(sys.argv[1], 'wb').write(data)
PY
fresh damaged
# The bar ends just short of 100: the archive's closing block follows the last file's data.
run_case damaged "CRC error: summary box, progress at the end, Close, exit 3" \
  start "$(inst damaged)" "" dialog Damaged click 1 dialog Error \
  boxtext "Some installation files are corrupt" click 1 dialog Damaged waittext 1 Close \
  progress 95 disabled 101 click 1 exit 3 &&
  { [ "$(cat damaged/dest/crc/1.txt 2>/dev/null)" = "first file" ] ||
    fail "the sound file is extracted beside the damaged one" "$(ls -R damaged)"; }

# --- a message block between program and archive ----------------------------------------------
# Keys: CRC-32 of the kind ('$' dialog, 's' string), the section and the English text.
key() { python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(sys.argv[1].encode()))' "$1"; }
# No Title in this script: the caption is the dialog's own, translated.
printf 'Path=.\\dest\n' > plain.txt
"$loader" "$bin/vop.exe" a -q --comment plain.txt plain.vop pkg >/dev/null 2>&1
{
  printf '**\052messages\052** test block\r\n'
  printf '%s="Kelvox Testinstallation"\r\n' "$(key '$STARTDLGKelvox self-extracting archive')"
  printf '%s="Installieren"\r\n' "$(key '$STARTDLGInstall')"
  printf '%s="Abbrechen"\r\n' "$(key 'sCancel')"
  printf '%s="150*100"\r\n' "$(key '$STARTDLG')"
} > block.txt
cat "$bin/kelvox-sfx.exe" block.txt plain.vop > translated.exe
fresh translated
# STARTDLG is 347 dialog units wide: about 520 pixels with its font, 780 at 150 %.
run_case translated "message block: translated caption and button, the dialog 150 % wide; a string entry leaves the button" \
  start "$(inst translated)" "" dialog "Kelvox Testinstallation" text 1 Installieren text 2 Cancel \
  width 680 900 \
  $(shot translated) click 2 exit 255
printf '**\052messages\052**\r\n%s="RTL"\r\n' "$(key '$LTRLTR')" > rtl.txt
cat "$bin/kelvox-sfx.exe" rtl.txt plain.vop > rtl.exe
fresh rtl
run_case rtl "message block asking for right-to-left layout" \
  start "$(inst rtl)" "" dialog "Kelvox self-extracting archive" rtl width 440 640 \
  $(shot right-to-left) click 2 exit 255
fresh ltr
out=$(cd ltr && drive start "$(inst basic)" "" dialog "Kelvox test" rtl)
if [[ "$out" == *"left-to-right layout"* ]]; then pass "without a block the layout stays left-to-right"
else fail "without a block the layout stays left-to-right" "$out"; fi

# --- translated installers made with vop messages and vop a --messages --------------------------
# German (code page 1252): caption, buttons, labels, a dialog widened by its size entry, and a
# CRC error's box and message window lines in German.
"$loader" "$bin/vop.exe" messages -o template.txt >/dev/null 2>&1
fill() { "$root/tests/e2e/fill_template.py" template.txt "$@" 2>&1; }
start='[dialog STARTDLG]'
fill de.txt "$start" '"Kelvox self-extracting archive"' 'Kelvox-Installationsprogramm für Tests' \
  "$start" size '130*100' "$start" '"Install"' 'Installieren' "$start" '"Cancel"' 'Abbrechen' \
  "$start" '"&Destination folder"' '&Zielordner' "$start" '"Bro&wse..."' '&Durchsuchen...' \
  "$start" '"Installation progress"' 'Fortschritt der Installation' \
  '[strings]' '"Close"' 'Schließen' '[strings]' '"Error"' 'Fehler' \
  '[strings]' '"CRC failed in %s"' 'Prüfsummenfehler in %s' \
  '[strings]' '"Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"' \
  'Einige Installationsdateien sind beschädigt.\nBitte laden Sie eine neue Kopie herunter.'
german='Kelvox-Installationsprogramm für Tests'
make_installer german $'Path=.\\dest\n' pkg --messages de.txt --codepage 1252
fresh german
# 130 % of STARTDLG's 520 pixels or so.
run_case german "German installer: caption, buttons and labels translated, the dialog 130 % wide" \
  start "$(inst german)" "" dialog "$german" text 1 Installieren text 2 Abbrechen \
  boxtext "Fortschritt der Installation" boxtext "&Zielordner" width 600 780 \
  $(shot german) click 1 exit 0 &&
  { [ "$(cat german/dest/pkg/a.txt 2>/dev/null)" = alpha ] || fail "German installer extracts" "$(ls -R german)"; }
make_installer german-damaged $'Path=.\\dest\n' crc --method store --messages de.txt --codepage 1252
python3 -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[data.rfind(b"CORRUPTME")] ^= 0x20
open(sys.argv[1], "wb").write(data)' german-damaged.exe
fresh german-damaged
run_case german-damaged "German installer: a CRC error's box and message window in German, Close translated" \
  start "$(inst german-damaged)" "" dialog "$german" click 1 dialog Fehler \
  boxtext "Einige Installationsdateien sind beschädigt." click 1 dialog "$german" \
  waittext 1 "Schließen" contains 103 "Prüfsummenfehler in" $(shot german-error) click 1 exit 3

# Hebrew (code page 1255), right to left. Wine takes its ANSI code page from the locale, so this
# case runs in a Hebrew locale of its own (made once in the build folder).
locales=$build/locale
[ -d "$locales/he_IL.UTF-8" ] ||
  { mkdir -p "$locales" && localedef -i he_IL -f UTF-8 "$locales/he_IL.UTF-8" >/dev/null 2>&1; }
fill he.txt "$start" '"Kelvox self-extracting archive"' 'התקנת Kelvox' \
  "$start" '"Install"' 'התקן' "$start" '"Cancel"' 'ביטול' "$start" '"&Destination folder"' '&תיקיית יעד' \
  "$start" '"Bro&wse..."' '&עיון...' "$start" '"Installation progress"' 'התקדמות ההתקנה' \
  '[layout]' direction RTL
make_installer hebrew $'Path=.\\dest\n' pkg --messages he.txt --codepage 1255
fresh hebrew
if [ -d "$locales/he_IL.UTF-8" ]; then
  # The driver too: its arguments reach it in the same code page.
  drive_env=("LOCPATH=$locales" LC_ALL=he_IL.UTF-8)
  run_case hebrew "Hebrew installer: texts in code page 1255, right-to-left layout" \
    start "$(inst hebrew)" "" dialog 'התקנת Kelvox' rtl text 1 'התקן' text 2 'ביטול' \
    boxtext 'התקדמות ההתקנה' $(shot hebrew) click 2 exit 255
  drive_env=()
else
  fail "Hebrew installer" "no Hebrew locale could be made (localedef)"
fi

# Japanese (double-byte code page 932), in a Japanese locale of its own. The caption and the
# progress box hold characters whose second byte is a backslash (表 0x95 0x5C, ソ 0x83 0x5C).
[ -d "$locales/ja_JP.UTF-8" ] ||
  { mkdir -p "$locales" && localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >/dev/null 2>&1; }
japanese='Kelvox 表示ソフトのインストール'
fill ja.txt "$start" '"Kelvox self-extracting archive"' "$japanese" \
  "$start" '"Install"' 'インストール' "$start" '"Cancel"' 'キャンセル' \
  "$start" '"Installation progress"' 'ソフトの展開'
make_installer japanese $'Path=.\\dest\n' pkg --messages ja.txt --codepage 932
fresh japanese
if [ -d "$locales/ja_JP.UTF-8" ]; then
  drive_env=("LOCPATH=$locales" LC_ALL=ja_JP.UTF-8)
  run_case japanese "Japanese installer: texts in code page 932, second bytes 0x5C kept" \
    start "$(inst japanese)" "" dialog "$japanese" text 1 'インストール' text 2 'キャンセル' \
    boxtext 'ソフトの展開' $(shot japanese) click 2 exit 255
  drive_env=()
else
  fail "Japanese installer" "no Japanese locale could be made (localedef)"
fi

# --- a planted riched20.dll beside the installer is not loaded ----------------------------------
fresh planted
cp "$bin/planted/riched20.dll" planted/riched20.dll
cp basic.exe planted/basic.exe
export KELVOX_PLANTED_MARK
KELVOX_PLANTED_MARK=$(winpath "$work/planted-mark")
# First, that the stand-in leaves its mark when a program without the guard loads riched20.dll
# from its own folder: the driver (of this tree's bitness, as the library is) copied beside it.
mkdir -p planted-control
cp "$bin/planted/riched20.dll" "$bin/kelvox-gui-driver.exe" planted-control/
control=$(cd planted-control && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;riched20=n,b" \
  "$loader" ./kelvox-gui-driver.exe load riched20.dll 2>&1)
if [ -e planted-mark ]; then
  rm -f planted-mark
  (cd planted && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;riched20=n,b" \
    drive start "$(winpath "$work/planted/basic.exe")" "-s" exit 0 >out.txt)
  if [ -e planted-mark ]; then fail "planted riched20.dll" "the installer loaded it"
  elif [ -s planted/out.txt ]; then fail "planted riched20.dll" "$(cat planted/out.txt)"
  elif [ ! -e planted/dest/pkg/a.txt ]; then fail "planted riched20.dll" "nothing extracted"
  else pass "a riched20.dll beside the installer is not loaded"; fi
else
  fail "planted riched20.dll" "the stand-in library leaves no mark even when loaded${control:+: $control}"
fi
unset KELVOX_PLANTED_MARK

# --- no display: the installer cannot make its window -------------------------------------------
# A fatal exit with a line on standard error; the time-out turns a hang into a failure.
fresh nodisplay
(cd nodisplay && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 60 "$loader" "$work/basic.exe" \
  >out.txt 2>err.txt; echo $? >status.txt)
status=$(cat nodisplay/status.txt)
if [ "$status" = 124 ] || [ "$status" = 137 ]; then fail "no display" "the installer hangs"
elif [ "$status" != 2 ]; then fail "no display: exit 2" "exit $status"
elif ! grep -q "window" nodisplay/err.txt; then
  fail "no display: a message on standard error" "reads \"$(cat nodisplay/err.txt)\""
else pass "no display: exit 2 and a message on standard error"; fi

# --- the stub stays small: at most 150 KiB (the 32-bit product where it is built) --------------
stub=$build/win32/bin/kelvox-sfx.exe
[ -f "$stub" ] || stub=$bin/kelvox-sfx.exe
size=$(stat -c %s "$stub")
if [ "$size" -le 153600 ]; then pass "installer stub is at most 150 KiB ($size bytes, ${stub#$build/})"
else fail "installer stub size" "$size bytes in ${stub#$build/}, more than 150 KiB"; fi

# /y on the command line answers the replace question with Yes to All: a silent upgrade over an
# existing install replaces its files instead of waiting on the replace dialog (the time limit
# only ends a run that would wait for ever).
make_installer gyes 'Path=.\gdest
'
mkdir -p gdest/pkg && printf 'old\n' > gdest/pkg/a.txt
timeout -k 5 120 "$loader" "$work/gyes.exe" /s /y </dev/null >gyes.out 2>&1
status=$?
if [ $status -eq 0 ] && [ "$(tr -d '\r' < gdest/pkg/a.txt)" = alpha ]; then
  pass "/s /y replaces an existing file without the replace dialog"
else
  fail "/s /y replaces an existing file" "status $status, file holds $(cat gdest/pkg/a.txt)"
fi

summary gui
