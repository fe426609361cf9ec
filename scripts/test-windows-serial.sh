#!/usr/bin/env bash
# The serial path end to end under Wine (test-windows.sh runs it): Wine's COM1 is the pty of the
# Linux simulated meter; sonodesk-cli.exe info reads the meter, and download brings its memory
# byte for byte (the simulator serves a memory image, which the download must give back as it
# is). Needs build-windows/sonodesk-cli.exe and build/sonodesk-cli, build/sonodesk-meter-sim.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$root/build-windows
lock=${SONODESK_BUILD_LOCK:-/tmp/sonodesk-build.lock}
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
com1=$wine_prefix/dosdevices/com1
server() { SONODESK_WINE_PROGRAM=wineserver "$wine" "$@"; }
# Wine's device manager points COM1 at /dev/ttyS0 whenever its server starts, unless the
# registry names another device for it (HKLM\Software\Wine\Ports).
ports='HKLM\Software\Wine\Ports'

work=$(mktemp -d)
sim_pid=""
finish() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  # COM1 is Wine's own choice again from the next start on.
  "$wine" reg delete "$ports" /v COM1 /f >/dev/null 2>&1 || true
  server -k 2>/dev/null || true
  rm -f "$com1"
  rm -rf "$work"
  wine_sandbox_close
}
trap finish EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen

"$linux" download --demo --out meter.rec 2>/dev/null
# The simulator prints its pty's path once it serves; that line is waited for, not a time.
exec {sim_out}< <(exec "$sim" --memory meter.rec --seconds 600 --log sim.log 2>/dev/null)
sim_pid=$!
if ! read -r -t 60 -u "$sim_out" pty || [ ! -c "$pty" ]; then
  echo "sonodesk-meter-sim did not serve a pty"
  exit 1
fi

# COM1 named in the registry, then a server of our own from start to end: its device manager
# reads the name as it starts and links COM1 to the pty, and no restart can point it elsewhere.
"$wine" reg add "$ports" /v COM1 /d "$pty" /f >/dev/null 2>&1
timeout 60 env SONODESK_WINE_PROGRAM=wineserver "$wine" -w || server -k || true
server -p >/dev/null 2>&1
"$wine" cmd.exe /c exit >/dev/null 2>&1 || true
linked=0
for ((i = 0; i < 100; i++)); do
  if [ "$(readlink "$com1" 2>/dev/null)" = "$pty" ]; then
    linked=1
    break
  fi
  sleep 0.1
done
if [ $linked -eq 0 ]; then
  echo "Wine's COM1 is $(readlink "$com1" 2>/dev/null || echo missing), not the simulator's $pty"
  exit 1
fi

windows=(timeout 300 "$wine" "$dir/sonodesk-cli.exe")
ok=0
# The search gives the meter 500 ms to answer; a busy machine can keep Wine's write of the
# request or its read of the answer past that. One such miss is told and tried again: a second
# one fails the check.
meter_command() {  # OUT ERR ARGS...
  local out=$1 err=$2
  shift 2
  "${windows[@]}" "$@" > "$out" 2> "$err" && return 0
  grep -q 'no meter answered' "$err" || return 1
  echo "sonodesk-cli.exe $* missed the meter's answer once ($(cat "$err")); trying again"
  "${windows[@]}" "$@" > "$out" 2> "$err"
}
if ! meter_command info.csv info.err info --port COM1; then
  echo "sonodesk-cli.exe info --port COM1 failed:"; cat info.err
elif ! sed -n 2p info.csv | grep -q '^1\.23,'; then
  echo "sonodesk-cli.exe info --port COM1 did not read the meter:"; cat info.csv info.err
elif ! meter_command download.out download.err download --port COM1 --out downloaded.rec; then
  echo "sonodesk-cli.exe download --port COM1 failed:"; cat download.err
elif ! cmp -s meter.rec downloaded.rec; then
  echo "sonodesk-cli.exe download --port COM1 did not bring the meter's memory:"
  cmp meter.rec downloaded.rec | head -3 || true
else
  ok=1
fi
if [ $ok -eq 0 ]; then
  tail -5 sim.log 2>/dev/null || true
  exit 1
fi
echo "sonodesk-cli.exe read the simulated meter on COM1 and downloaded its memory byte for byte"
