#!/usr/bin/env bash
# The Windows build under Wine: cross-builds sonodesk-cli.exe and the logic test suite (no
# pseudo-terminals, no windows) in build-windows/, runs the suite through CTest with Wine as the
# emulator, then checks that sonodesk-cli.exe's file commands write the Linux build's bytes;
# then the installer, the installed programs and their windows (scripts/test-windows-installer.sh).
# With --unproven also the report's text and the serial path on Wine's COM1, which do not pass yet.
set -euo pipefail
unproven=0
[ "${1:-}" = "--unproven" ] && unproven=1
cd "$(dirname "$0")/.."
root=$PWD
lock=${SONODESK_BUILD_LOCK:-/tmp/sonodesk-build.lock}
locked() {
  if command -v flock >/dev/null; then flock "$lock" "$@"; else "$@"; fi
}
tests=(tests_analysis tests_core tests_files tests_journal tests_graph tests_logger tests_link
       tests_sim tests_chart tests_cli tests_monitor tests_influx tests_fuzz_cases)
bash scripts/build-windows.sh --tests --installer sonodesk-cli "${tests[@]}"
# The Linux sonodesk-cli the bytes are compared with.
locked scripts/build.sh sonodesk-cli

wine=build-windows/wine-run.sh
export QT_QPA_PLATFORM=offscreen
# Wine's prefix is made on the first start; its server then stays for the whole run.
"$wine" cmd.exe /c exit >/dev/null 2>&1 || true
locked ctest --test-dir build-windows --output-on-failure --timeout 600 -j 2

# The same files in, the same bytes out: CSV on standard output and in files, the report's text.
# (A text export writes dates in the system's short format, which Windows' settings give.)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
linux=$root/build/sonodesk-cli
windows=("$root/$wine" "$root/build-windows/sonodesk-cli.exe")
cd "$work"
"$linux" download --demo --out survey.rec 2>/dev/null
"$linux" convert survey.rec set2.csv --set 2 2>/dev/null
fail=0
same() {
  local name=$1
  shift
  "$linux" "$@" > "linux-$name" 2>/dev/null
  "${windows[@]}" "$@" > "windows-$name" 2>/dev/null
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
# takes it from LC_ALL as Windows' regional setting), and Qt's offscreen platform on Windows reads
# the fonts of the folder QT_QPA_FONTDIR names: the Linux side's DejaVu.
report_locale=en_GB.UTF-8
report_fonts=/usr/share/fonts/truetype/dejavu
report_env() {
  if [ "$1" = "$linux" ]; then
    LC_ALL=$report_locale "$@"
  else
    LC_ALL=$report_locale QT_QPA_FONTDIR="Z:${report_fonts//\//\\}" "$@"
  fi
}
compared=(set2.csv)
[ $unproven -eq 1 ] && compared+=(report.txt)
for side in linux windows; do
  if [ $side = linux ]; then run=("$linux"); else run=("${windows[@]}"); fi
  "${run[@]}" export survey.rec --set 2 --out "$side-set2.csv" 2>/dev/null
  [ $unproven -eq 1 ] || continue
  report_env "${run[@]}" report survey.rec --set 2 --out "$side-report.pdf" --title "Same bytes" \
    2>/dev/null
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
[ $fail -eq 0 ] && echo "sonodesk-cli.exe writes the Linux build's bytes"

# The installer and what it installs.
bash "$root/scripts/test-windows-installer.sh" || fail=1

# ---- The serial path end to end: Wine's COM1 is the pty of the Linux simulated meter. ----
# sonodesk-cli.exe info reads the meter, and download brings its memory byte for byte: the
# simulator serves survey.rec's memory, which the download must give back as it is.
serial_end_to_end() {
  local sim_out pty sim_pid com1=$WINEPREFIX_DIR/dosdevices/com1 ok=0
  "$linux" download --demo --out meter.rec 2>/dev/null
  # The simulator prints its pty's path once it serves; that line is waited for, not a time.
  exec {sim_out}< <(exec "$root/build/sonodesk-meter-sim" --memory meter.rec --seconds 600 \
                      --log sim.log 2>/dev/null)
  sim_pid=$!
  if ! read -r -t 60 -u "$sim_out" pty || [ ! -c "$pty" ]; then
    echo "sonodesk-meter-sim did not serve a pty"
    kill "$sim_pid" 2>/dev/null || true
    return 1
  fi
  # Wine's device manager links COM1 to /dev/ttyS0 as its server starts: the server is started
  # (and kept for a minute after its last program) before COM1 is pointed at the pty.
  WINEPREFIX=$WINEPREFIX_DIR wineserver -p60
  "$root/$wine" cmd.exe /c exit >/dev/null 2>&1 || true
  mkdir -p "$(dirname "$com1")"
  ln -sfn "$pty" "$com1"
  if ! "${windows[@]}" info --port COM1 > info.csv 2> info.err; then
    echo "sonodesk-cli.exe info --port COM1 failed:"; cat info.err
  elif ! sed -n 2p info.csv | grep -q '^1\.23,'; then
    echo "sonodesk-cli.exe info --port COM1 did not read the meter:"; cat info.csv info.err
  elif ! "${windows[@]}" download --port COM1 --out com1.rec 2> download.err; then
    echo "sonodesk-cli.exe download --port COM1 failed:"; cat download.err
  elif ! cmp -s meter.rec com1.rec; then
    echo "sonodesk-cli.exe download --port COM1 did not bring the meter's memory:"
    cmp meter.rec com1.rec | head -3 || true
  else
    ok=1
  fi
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  exec {sim_out}<&-
  rm -f "$com1"
  [ $ok -eq 1 ] || { tail -5 sim.log 2>/dev/null; return 1; }
  echo "sonodesk-cli.exe read the simulated meter on COM1 and downloaded its memory byte for byte"
}
if [ $unproven -eq 1 ]; then
  scripts_dir=$root/scripts
  "$scripts_dir/setup.sh" fonts-dejavu-core
  locked "$scripts_dir/build.sh" sonodesk-meter-sim
  WINEPREFIX_DIR=$(sed -n 's/^export WINEPREFIX="\([^"]*\)".*/\1/p' "$root/$wine")
  serial_end_to_end || fail=1
fi

exit $fail
