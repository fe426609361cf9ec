#!/usr/bin/env bash
# The Windows product under Wine, after `scripts/build-windows.sh --installer` (test-windows.sh
# runs it): SonoDesk-<version>-setup.exe installs silently for all users and for one user, the
# programs run from the installed folder alone (no SDK on Wine's path), the file types and the
# uninstaller are registered; sonodesk.exe --demo opens its panel with the windows platform on
# Xvfb (a screenshot, checked for the panel's colours), keeps its settings in
# HKEY_CURRENT_USER and makes its data folder in the user's documents; a file under a folder
# named beyond Latin-1 is read and written; the uninstaller leaves nothing behind.
#   test-windows-installer.sh [SCREENSHOT.png]   also keeps the screenshot there
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$root/build-windows
lock=${SONODESK_BUILD_LOCK:-/tmp/sonodesk-build.lock}
keep_shot=${1:-}
# Wine is heavy: the whole run holds the shared build lock (test-windows.sh releases it first),
# which the programs it starts do not inherit.
if [ -z "${SONODESK_INSTALLER_LOCKED:-}" ] && command -v flock >/dev/null; then
  SONODESK_INSTALLER_LOCKED=1 exec flock -o "$lock" "$0" "$@"
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
setup=$dir/SonoDesk-$version-setup.exe
linux=$root/build/sonodesk-cli
for f in "$setup" "$dir/wine-run.sh" "$linux"; do
  [ -e "$f" ] || { echo "$f is missing: run scripts/build-windows.sh --installer and scripts/build.sh sonodesk-cli first" >&2; exit 2; }
done
scripts/setup.sh xvfb xdotool imagemagick x11-utils

# Wine as an ordinary Windows computer has it: no SDK folders on its path, so an installed
# program finds every DLL and plugin in its own folder or not at all; a HOME and a prefix of the
# test's own (the suite's when test-windows.sh runs this), so that the user's documents are never
# Wine's. UTF-8 so that names beyond ASCII reach the programs whole.
. scripts/wine-sandbox.sh
wine_sandbox_open
bare() {
  SONODESK_WINE_BARE=1 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=${platform:-offscreen} "$dir/wine-run.sh" "$@"
}
server() { SONODESK_WINE_PROGRAM=wineserver "$dir/wine-run.sh" "$@"; }
unix_path() { bare winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# A registry value's data as `reg query` prints it (empty when the key or value is missing).
reg_value() {
  local key=$1 name=$2 args
  if [ "$name" = "" ]; then args=(/ve); else args=(/v "$name"); fi
  bare reg query "$key" "${args[@]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | head -1
}

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  wine_sandbox_close
}
trap cleanup EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }
"$linux" download --demo --out "$work/survey.rec" 2>/dev/null

# One silent install, checked: the programs run from the folder, the file types open SonoDesk,
# the uninstaller is registered in the mode's registry root, the Start menu has its entry.
check_install() {
  local mode=$1 folder=$2 hive=$3 ufolder got want cls cmd
  ufolder=$(unix_path "$folder")
  for f in sonodesk.exe sonodesk-cli.exe uninstall.exe platforms/qwindows.dll; do
    [ -f "$ufolder/$f" ] || problem "$mode: $folder has no $f"
  done
  [ -f "$ufolder/sonodesk-cli.exe" ] || return 0
  got=$(bare "$folder\\sonodesk-cli.exe" --version 2>/dev/null | tr -d '\r')
  [[ "$got" == *"$version"* ]] || problem "$mode: installed sonodesk-cli.exe --version said '$got'"
  # A windowed program answers --version in a message box: its version resource tells instead.
  strings -el "$ufolder/sonodesk.exe" | grep -x "$version" >/dev/null ||
    problem "$mode: installed sonodesk.exe has no version resource of $version"
  cp "$work/survey.rec" "$ufolder/../survey-$mode.rec"
  want=$(LC_ALL=C.UTF-8 "$linux" analyze "$work/survey.rec" --set 2 2>/dev/null)
  got=$(bare "$folder\\sonodesk-cli.exe" analyze "$folder\\..\\survey-$mode.rec" --set 2 2>/dev/null |
        tr -d '\r')
  [ -n "$want" ] && [ "$got" = "$(echo "$want" | tr -d '\r')" ] ||
    problem "$mode: installed sonodesk-cli.exe analyze differs from the Linux build"
  rm -f "$ufolder/../survey-$mode.rec"
  for pair in .ghf:SonoDesk.Graph .rec:SonoDesk.Collection .CAP:SonoDesk.Capture; do
    cls=${pair#*:}
    got=$(reg_value "$hive\\Software\\Classes\\${pair%%:*}" "")
    [ "$got" = "$cls" ] || problem "$mode: ${pair%%:*} belongs to '$got', not $cls"
    cmd=$(reg_value "$hive\\Software\\Classes\\$cls\\shell\\open\\command" "")
    [ "$cmd" = "\"$folder\\sonodesk.exe\" \"%1\"" ] || problem "$mode: $cls opens with '$cmd'"
  done
  got=$(reg_value "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SonoDesk" UninstallString)
  [ "$got" = "\"$folder\\uninstall.exe\" /$mode" ] || problem "$mode: uninstall entry '$got'"
  got=$(reg_value "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SonoDesk" DisplayVersion)
  [ "$got" = "$version" ] || problem "$mode: uninstall entry's version '$got'"
}

# The uninstaller copies itself away and removes the folder from there: wait for that.
uninstall() {
  local mode=$1 folder=$2 hive=$3 ufolder i
  ufolder=$(unix_path "$folder")
  bare "$folder\\uninstall.exe" /S >/dev/null 2>&1 || problem "$mode: the uninstaller failed"
  for ((i = 0; i < 60; i++)); do
    [ -e "$ufolder" ] || break
    sleep 1
  done
  [ ! -e "$ufolder" ] || problem "$mode: $folder is still there after the uninstall: $(ls "$ufolder")"
  [ -z "$(reg_value "$hive\\Software\\Classes\\.ghf" "")" ] || problem "$mode: .ghf is still registered"
  [ -z "$(reg_value "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SonoDesk" DisplayName)" ] ||
    problem "$mode: the uninstall entry is still there"
}

# The panel's look: the LCD glass, the meter's dark body and the red power key, each counted in
# pixels of (nearly) its colour; another window or a blank screen has not all three.
panel_pixels() {
  convert "$1" -alpha off -fuzz "$3" -transparent "$2" -alpha extract \
    -format '%[fx:round(w*h*(1-mean))]' info:
}
panel_shown() {
  local lcd body key
  lcd=$(panel_pixels "$1" '#B8C1AA' 3%)
  body=$(panel_pixels "$1" '#3C4046' 4%)
  key=$(panel_pixels "$1" '#D25A3C' 6%)
  echo "LCD glass $lcd, body $body, power key $key pixels"
  [ "$lcd" -ge 2000 ] && [ "$body" -ge 5000 ] && [ "$key" -ge 50 ]
}

# sonodesk.exe --demo from the installed folder with Windows' own windows on a virtual screen:
# the main window opens, the panel shows, and closed with its close box it keeps its settings in
# HKEY_CURRENT_USER and has made its data folder in the user's documents.
check_demo() {
  local folder=$1 pid i shot=$work/screen.png title="" shown=1 settings docs
  settings='HKCU\Software\NX330'
  bare reg delete "$settings" /f >/dev/null 2>&1 || true
  docs=$(unix_path "$(bare cmd /c echo %USERPROFILE%\\Documents 2>/dev/null | tr -d '\r')")
  rm -rf "${docs:?}/NX410"
  platform=windows bare "$folder\\sonodesk.exe" --demo >/dev/null 2>&1 &
  pid=$!
  for ((i = 0; i < 90; i++)); do
    title=$(xdotool search --onlyvisible --name 'NX410' getwindowname 2>/dev/null |
            head -1 || true)
    if [ -n "$title" ]; then
      import -window root "$shot" 2>/dev/null || true
      if [ -f "$shot" ] && panel_shown "$shot" >/dev/null; then shown=0; break; fi
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  [ -n "$title" ] || problem "sonodesk.exe --demo opened no window named NX410"
  if [ $shown -eq 0 ]; then
    echo "sonodesk.exe --demo under Wine: window '$title', $(panel_shown "$shot")"
    # Once the link is up (the status bar says so): the picture for the README.
    sleep 3
    import -window root "$shot" 2>/dev/null || true
    [ -z "$keep_shot" ] || cp "$shot" "$keep_shot"
  else
    problem "sonodesk.exe --demo did not show its panel: $( [ -f "$shot" ] && panel_shown "$shot")"
    [ -z "$keep_shot" ] || [ ! -f "$shot" ] || cp "$shot" "$keep_shot"
  fi
  # WM_CLOSE to its windows, as the close box sends.
  bare taskkill /im sonodesk.exe >/dev/null 2>&1 || true
  for ((i = 0; i < 30; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  if kill -0 "$pid" 2>/dev/null; then
    problem "sonodesk.exe did not end when its window was closed"
    bare taskkill /f /im sonodesk.exe >/dev/null 2>&1 || true
  fi
  wait "$pid" 2>/dev/null || true
  echo "The settings in the registry after the demo:"
  bare reg query "$settings" 2>/dev/null | tr -d '\r' | sed -n 's/^ \+/  /p'
  [ "$(reg_value "$settings" LastConnectedPort)" != "" ] || problem "no LastConnectedPort under $settings"
  # The simulated meter is an NX410.
  [ "$(reg_value "$settings" LastConnectedModel)" = "0x19a" ] ||
    problem "LastConnectedModel under $settings is '$(reg_value "$settings" LastConnectedModel)'"
  # 0.2 s, the default interval (a float in the program), as the double's 8 bytes.
  [ "$(reg_value "$settings" RealTimeRate)" = "000000A09999C93F" ] ||
    problem "RealTimeRate under $settings is '$(reg_value "$settings" RealTimeRate)'"
  [ -d "$docs/NX410" ] || problem "no data folder NX410 in the user's documents ($docs)"
}

# A file in a folder whose name is beyond Latin-1 (and so beyond the ANSI code page): read,
# analysed and exported there by the installed sonodesk-cli.exe.
check_unicode_path() {
  local folder=$1 place='C:\users\Müller\Łódź Messung' uplace got want
  uplace=$(unix_path "$place")
  mkdir -p "$uplace"
  cp "$work/survey.rec" "$uplace/Straße.rec"
  want=$(LC_ALL=C.UTF-8 "$linux" analyze "$work/survey.rec" --set 1 2>/dev/null)
  got=$(bare "$folder\\sonodesk-cli.exe" analyze "$place\\Straße.rec" --set 1 2>/dev/null | tr -d '\r')
  [ -n "$want" ] && [ "$got" = "$(echo "$want" | tr -d '\r')" ] ||
    problem "sonodesk-cli.exe analyze of $place\\Straße.rec differs from the Linux build"
  LC_ALL=C.UTF-8 "$linux" export "$work/survey.rec" --set 1 --out "$work/set1.csv" 2>/dev/null
  bare "$folder\\sonodesk-cli.exe" export "$place\\Straße.rec" --set 1 --out "$place\\Satz 1.csv" \
    >/dev/null 2>&1 || true
  cmp -s "$work/set1.csv" "$uplace/Satz 1.csv" ||
    problem "sonodesk-cli.exe export to $place\\Satz 1.csv did not write the Linux build's bytes"
  rm -rf "$(dirname "$uplace")"
}

# Every Wine program of this run on one virtual screen: Wine's desktop process starts with the
# first of them and keeps the display it found, so the server of an earlier run without one
# must have ended first.
timeout 60 env SONODESK_WINE_PROGRAM=wineserver "$dir/wine-run.sh" -w || server -k || true
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for ((i = 0; i < 50; i++)); do
  [ ! -s "$work/display" ] || break
  sleep 0.2
done
export DISPLAY=:$(cat "$work/display")
# Wine's prefix exists once the suite has run; make it when this runs alone.
bare cmd.exe /c exit >/dev/null 2>&1 || true
# The data folder below is deleted: it must be the sandbox's, not the user's.
wine_sandbox_check
start=$SECONDS

# For all users into a folder of our choosing (/D= takes no quotes, and Wine would quote a
# name with a space); every check runs on this install.
folder='C:\Tools\SonoDesk'
bare "$setup" /S /AllUsers "/D=$folder" >/dev/null 2>&1 || problem "AllUsers: setup.exe /S failed"
check_install AllUsers "$folder" HKLM
[ -f "$(unix_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')/SonoDesk.lnk" ] ||
  problem "AllUsers: no SonoDesk entry in the Start menu"
check_demo "$folder"
check_unicode_path "$folder"
uninstall AllUsers "$folder" HKLM

# For the current user into the default folder (the user's Programs folder).
bare "$setup" /S /CurrentUser >/dev/null 2>&1 || problem "CurrentUser: setup.exe /S failed"
folder=$(reg_value 'HKCU\Software\SonoDesk' InstallDir)
case "$folder" in
  *\\Programs\\SonoDesk) check_install CurrentUser "$folder" HKCU ;;
  *) problem "CurrentUser: installed into '$folder', not the user's Programs folder" ;;
esac
appdata=$(bare cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
start_menu="$appdata\\Microsoft\\Windows\\Start Menu\\Programs"
[ -f "$(unix_path "$start_menu")/SonoDesk.lnk" ] || problem "CurrentUser: no SonoDesk entry in the user's Start menu"
[ -z "$folder" ] || uninstall CurrentUser "$folder" HKCU

echo "Installer checks took $((SECONDS - start)) s"
[ $fail -eq 0 ] && echo "The installer, the installed programs and the uninstaller work under Wine"
exit $fail
