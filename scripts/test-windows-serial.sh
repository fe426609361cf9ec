#!/usr/bin/env bash
# The serial path end to end under Wine (test-windows.sh runs it): Wine's COM1 and COM2 are the
# ptys of two Linux simulated meters. sonodesk-cli.exe info reads the meter on COM1, download
# brings its memory byte for byte (the simulator serves a memory image, which the download must
# give back as it is); then, side by side for SONODESK_SERIAL_SECONDS (180 unless set), live
# reads COM1 and monitor COM2 continuously, and every frame of that time is counted: none lost,
# no silent spell, no crash. Each command runs once: a miss is a failure, never tried again.
# Needs build-windows/sonodesk-cli.exe and build/sonodesk-cli, build/sonodesk-meter-sim.
#   test-windows-serial.sh                bench/windows-serial-soak.sh runs it for 30 minutes
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$root/build-windows
lock=${SONODESK_BUILD_LOCK:-/tmp/sonodesk-build.lock}
seconds=${SONODESK_SERIAL_SECONDS:-180}
# The meter's timing wants a quiet machine: the whole run holds the shared build lock, which
# the programs it starts do not inherit (a server left running would hold it for ever).
if [ -z "${SONODESK_SERIAL_LOCKED:-}" ] && command -v flock >/dev/null; then
  SONODESK_SERIAL_LOCKED=1 exec flock -o "$lock" "$0" "$@"
fi

wine=$dir/wine-run.sh
linux=$root/build/sonodesk-cli
sim=$root/build/sonodesk-meter-sim
for f in "$wine" "$dir/sonodesk-cli.exe" "$linux" "$sim"; do
  [ -e "$f" ] || { echo "$f is missing: run scripts/build-windows.sh sonodesk-cli and scripts/build.sh sonodesk-cli sonodesk-meter-sim first" >&2; exit 2; }
done
# Wine with a HOME and a prefix of the test's own (the suite's when test-windows.sh runs this).
. scripts/wine-sandbox.sh
wine_sandbox_open
server() { SONODESK_WINE_PROGRAM=wineserver "$wine" "$@"; }
# Wine's device manager points COM1 at /dev/ttyS0 whenever its server starts, unless the
# registry names another device for it (HKLM\Software\Wine\Ports).
ports='HKLM\Software\Wine\Ports'
# A crash ends the program with its status instead of holding it in Wine's crash dialog.
crash_dialog='HKCU\Software\Wine\WineDbg'

work=$(mktemp -d)
sim_pids=()
finish() {
  local p
  for p in "${sim_pids[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  # COM1 and COM2 are Wine's own choice again from the next start on.
  "$wine" reg delete "$ports" /v COM1 /f >/dev/null 2>&1 || true
  "$wine" reg delete "$ports" /v COM2 /f >/dev/null 2>&1 || true
  server -k 2>/dev/null || true
  rm -f "$wine_prefix/dosdevices/com1" "$wine_prefix/dosdevices/com2"
  rm -rf "$work"
  wine_sandbox_close
}
trap finish EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen

"$linux" download --demo --out meter.rec 2>/dev/null
# A simulator serving a pty whose path it prints once it serves (that line is waited for, not
# a time); the path into the variable named first.
serve() {  # VAR LOG ARGS...
  local var=$1 log=$2 out path
  shift 2
  exec {out}< <(exec "$sim" --seconds $((seconds + 900)) --log "$log" "$@" 2>/dev/null)
  sim_pids+=($!)
  if ! read -r -t 60 -u "$out" path || [ ! -c "$path" ]; then
    echo "sonodesk-meter-sim did not serve a pty"
    exit 1
  fi
  printf -v "$var" '%s' "$path"
}
serve pty1 sim1.log --memory meter.rec
serve pty2 sim2.log

# COM1 and COM2 named in the registry, then a server of our own from start to end: its device
# manager reads the names as it starts and links them to the ptys, and no restart can point
# them elsewhere.
"$wine" reg add "$ports" /v COM1 /d "$pty1" /f >/dev/null 2>&1
"$wine" reg add "$ports" /v COM2 /d "$pty2" /f >/dev/null 2>&1
"$wine" reg add "$crash_dialog" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
timeout 60 env SONODESK_WINE_PROGRAM=wineserver "$wine" -w || server -k || true
server -p >/dev/null 2>&1
"$wine" cmd.exe /c exit >/dev/null 2>&1 || true
for pair in "com1:$pty1" "com2:$pty2"; do
  linked=0
  for ((i = 0; i < 100; i++)); do
    if [ "$(readlink "$wine_prefix/dosdevices/${pair%%:*}" 2>/dev/null)" = "${pair#*:}" ]; then
      linked=1
      break
    fi
    sleep 0.1
  done
  if [ $linked -eq 0 ]; then
    echo "Wine's ${pair%%:*} is $(readlink "$wine_prefix/dosdevices/${pair%%:*}" 2>/dev/null ||
      echo missing), not the simulator's ${pair#*:}"
    exit 1
  fi
done

windows=("$wine" "$dir/sonodesk-cli.exe")
fail=0
problem() { echo "FAIL: $*"; fail=1; }
run() {  # OUT ERR ARGS...: once, no retry
  local out=$1 err=$2
  shift 2
  timeout 300 "${windows[@]}" "$@" > "$out" 2> "$err"
}
if ! run info.csv info.err info --port COM1; then
  problem "sonodesk-cli.exe info --port COM1 failed: $(cat info.err)"
elif ! sed -n 2p info.csv | grep -q '^1\.23,'; then
  problem "sonodesk-cli.exe info --port COM1 did not read the meter: $(cat info.csv info.err)"
fi
if ! run download.out download.err download --port COM1 --out downloaded.rec; then
  problem "sonodesk-cli.exe download --port COM1 failed: $(cat download.err)"
elif ! cmp -s meter.rec downloaded.rec; then
  problem "sonodesk-cli.exe download --port COM1 did not bring the meter's memory: $(cmp meter.rec downloaded.rec | head -1)"
fi

# The longest gap between two rows' times (the first column, ...THH:MM:SS.mmm) in ms, and the
# number of rows; a lost frame leaves a gap of two frame intervals, a deaf spell a long one.
gaps() {  # FILE
  awk -F, 'NR > 1 && $1 ~ /T[0-9][0-9]:/ {
      split(substr($1, index($1, "T") + 1), t, ":"); ms = ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000
      if (n > 0 && ms - last > gap) gap = ms - last
      last = ms; n++ }
    END { printf "%d %d\n", n, gap }' "$1"
}
# Four frames a second; one may fall either side of each end, and a row's time may be late by
# what the machine was busy with, never by a frame's interval.
due=$((seconds * 4))
max_gap=450

# live on COM1 and monitor on COM2 side by side; the monitor is stopped as Ctrl-C stops it.
start=$SECONDS
run live.csv live.err live --port COM1 --seconds "$seconds" &
live_pid=$!
timeout --preserve-status -s INT "$seconds" "${windows[@]}" monitor --port COM2 --out monitor --summary 1m \
  > monitor.out 2> monitor.err &
monitor_pid=$!
live_status=0
wait $live_pid || live_status=$?
monitor_status=0
wait $monitor_pid || monitor_status=$?
echo "live and monitor read COM1 and COM2 for $((SECONDS - start)) s"

read -r rows gap <<<"$(gaps live.csv)"
echo "live: $rows rows of $due due, the longest gap $gap ms, exit $live_status"
[ "$live_status" -eq 0 ] || problem "live --port COM1 --seconds $seconds exited $live_status: $(head -c 500 live.err)"
[ "$rows" -ge $((due - 1)) ] || problem "live lost frames: $rows rows of $due"
[ "$gap" -le $max_gap ] || problem "live went without a frame for $gap ms"

readings=$(ls monitor/*.csv 2>/dev/null | grep -v -e '-summary.csv' -e '-events.csv' | head -1 || true)
if [ -z "$readings" ]; then
  problem "monitor --port COM2 wrote no readings (exit $monitor_status): $(head -c 500 monitor.err)"
else
  read -r rows gap <<<"$(gaps "$readings")"
  # The search and the handshake take the first seconds of its time.
  echo "monitor: $rows readings in about $seconds s, the longest gap $gap ms, exit $monitor_status"
  # A stop by Ctrl-C ends with 130; the summary line below tells it was the program's own stop.
  case $monitor_status in 0 | 130) ;; *) problem "monitor exited $monitor_status: $(head -c 500 monitor.err)" ;; esac
  [ "$rows" -ge $((due - 4 * 5)) ] || problem "monitor lost readings: $rows in $seconds s"
  [ "$gap" -le $max_gap ] || problem "monitor went without a reading for $gap ms"
  grep -q '^# partial' monitor.out || problem "monitor wrote no summary at its stop: $(tail -3 monitor.out)"
fi

if [ $fail -ne 0 ]; then
  tail -5 sim1.log sim2.log 2>/dev/null || true
  exit 1
fi
echo "sonodesk-cli.exe read the simulated meter on COM1, downloaded its memory byte for byte, and read $seconds s of live frames on COM1 and COM2 without a loss"
