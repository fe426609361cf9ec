#!/usr/bin/env bash
# The Windows build under Wine: cross-builds sonodesk-cli.exe and the logic test suite (no
# pseudo-terminals, no windows) in build-windows/, runs the suite through CTest with Wine as the
# emulator, then checks that sonodesk-cli.exe's file commands write the Linux build's bytes;
# and the report's text; then the installer, the installed programs and their windows
# (scripts/test-windows-installer.sh), and the serial path on Wine's COM1 against the Linux
# simulated meter (scripts/test-windows-serial.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
lock=${SONODESK_BUILD_LOCK:-/tmp/sonodesk-build.lock}
# The lock is not passed on: a program a step leaves running (Wine's server) must not hold it.
locked() {
  if command -v flock >/dev/null; then flock -o "$lock" "$@"; else "$@"; fi
}
tests=(tests_analysis tests_core tests_files tests_journal tests_graph tests_logger tests_nx410 tests_link
       tests_sim tests_chart tests_cli tests_monitor tests_influx tests_fuzz_cases tests_alarms
       tests_alarm_rules tests_survey tests_survey_cli)
bash scripts/build-windows.sh --tests --installer sonodesk-cli "${tests[@]}"
# The Linux sonodesk-cli the bytes are compared with, and the simulated meter on COM1's pty.
scripts/setup.sh fonts-dejavu-core
locked scripts/build.sh sonodesk-cli sonodesk-meter-sim

# Both programs carry the application manifest: scaling, long paths, UTF-8.
for exe in sonodesk-cli.exe sonodesk.exe; do
  [ ! -f "build-windows/$exe" ] || grep -q 'longPathAware' "build-windows/$exe" ||
    { echo "build-windows/$exe has no application manifest"; exit 1; }
done

wine=build-windows/wine-run.sh
export QT_QPA_PLATFORM=offscreen
# Every Wine run below (CTest's, the installer's, the serial path's) in one sandbox of this
# run's own: a HOME and a prefix that are not the user's.
. scripts/wine-sandbox.sh
wine_sandbox_open
work=$(mktemp -d)
trap 'rm -rf "$work"; wine_sandbox_close' EXIT
# Wine's prefix is made on the first start; its server then stays for the whole run.
"$wine" cmd.exe /c exit >/dev/null 2>&1 || true
wine_sandbox_check
locked ctest --test-dir build-windows --output-on-failure --timeout 600 -j 2

# The same files in, the same bytes out: CSV on standard output and in files, the report's text.
# (A text export writes dates in the system's short format, which Windows' settings give.)
linux=$root/build/sonodesk-cli
windows=("$root/$wine" "$root/build-windows/sonodesk-cli.exe")
cd "$work"
"$linux" download --demo --out survey.rec 2>/dev/null
"$linux" convert survey.rec set2.csv --set 2 2>/dev/null
fail=0
same() {
  local name=$1
  shift
  # A refusal is compared too: its exit status and its message go with the output (the message's
  # line ends as each system writes them).
  local status=0
  "$linux" "$@" > "linux-$name" 2> "linux-$name.err" || status=$?
  { echo "exit $status"; echo "stderr:"; tr -d '\r' < "linux-$name.err"; } >> "linux-$name"
  status=0
  "${windows[@]}" "$@" > "windows-$name" 2> "windows-$name.err" || status=$?
  { echo "exit $status"; echo "stderr:"; tr -d '\r' < "windows-$name.err"; } >> "windows-$name"
  if ! cmp -s "linux-$name" "windows-$name"; then
    echo "sonodesk-cli.exe $* differs from the Linux build:"
    diff "linux-$name" "windows-$name" | head -20 || true
    fail=1
  fi
}
same stats stats survey.rec --set 2
same stats-json stats set2.csv --json
same analyze analyze set2.csv
same intervals analyze survey.rec --set 1 --intervals 1m
same periods analyze set2.csv --periods
same exposure analyze set2.csv --exposure iso9612,osha-hc,niosh
same export export survey.rec --set 1
# ---- The report's environment: the same fonts and the same regional settings on both sides. ----
# A report follows the user's locale, as the system formats dates; both run under one locale (Wine
# takes it from LC_ALL as Windows' regional setting). Offscreen, the Windows program reads the
# fonts of Windows' own folder (C:\windows\Fonts), where the Linux side's DejaVu is put.
report_locale=en_GB.UTF-8
mkdir -p "$wine_prefix/drive_c/windows/Fonts"
cp -u /usr/share/fonts/truetype/dejavu/*.ttf "$wine_prefix/drive_c/windows/Fonts/"
compared=(set2.csv report.txt)
for side in linux windows; do
  if [ $side = linux ]; then run=("$linux"); else run=("${windows[@]}"); fi
  "${run[@]}" export survey.rec --set 2 --out "$side-set2.csv" 2>/dev/null
  LC_ALL=$report_locale "${run[@]}" report survey.rec --set 2 --out "$side-report.pdf" \
    --title "Same bytes" 2>/dev/null
  # The moment it was made is the one line that differs by right.
  pdftotext -layout "$side-report.pdf" - | grep -v '^Report made' > "$side-report.txt"
done
for f in "${compared[@]}"; do
  if ! cmp -s "linux-$f" "windows-$f"; then
    echo "sonodesk-cli.exe's $f differs from the Linux build's:"
    diff "linux-$f" "windows-$f" | head -20 || true
    fail=1
  fi
done
# With an empty fonts folder (Windows' own, which the program reads offscreen) a report is
# refused: a PDF without text is no report.
fonts=$wine_prefix/drive_c/windows/Fonts
mv "$fonts" "$work/fonts-away"
mkdir "$fonts"
status=0
"${windows[@]}" report survey.rec --set 2 --out no-fonts.pdf > /dev/null 2> no-fonts.err || status=$?
rmdir "$fonts"
mv "$work/fonts-away" "$fonts"
if [ $status -ne 3 ] || [ -e no-fonts.pdf ]; then
  echo "sonodesk-cli.exe report with no fonts exited $status$([ -e no-fonts.pdf ] && echo ', writing a PDF'): $(tr -d '\r' < no-fonts.err)"
  fail=1
fi
[ $fail -eq 0 ] && echo "sonodesk-cli.exe writes the Linux build's bytes"

# The installer and what it installs.
bash "$root/scripts/test-windows-installer.sh" || fail=1

# The serial path end to end: Wine's COM1 is the pty of the Linux simulated meter.
bash "$root/scripts/test-windows-serial.sh" || fail=1

exit $fail
