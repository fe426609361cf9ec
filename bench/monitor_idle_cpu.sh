#!/usr/bin/env bash
# The cost of monitoring: sonodesk-cli monitor on the simulated meter (4 frames a second) with a
# local Mosquitto broker, --home-assistant and an alert level, for SECONDS (default 120) after a
# warm-up. Prints the CPU seconds (user + system, all threads) the monitor took, scaled to an
# hour. The goal is under 36 s an hour (1 % of a core). Not part of CI.
#   bench/monitor_idle_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-120}
cli=$build/sonodesk-cli
sim=$build/sonodesk-meter-sim
[ -x "$cli" ] && [ -x "$sim" ] || { echo "build sonodesk-cli and sonodesk-meter-sim first" >&2; exit 1; }
mosquitto=$(command -v mosquitto || echo /usr/sbin/mosquitto)
[ -x "$mosquitto" ] || { echo "mosquitto is missing: run scripts/setup.sh" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$mosquitto" -p "$port" >"$work/broker.log" 2>&1 &
pids+=($!)
"$sim" --seconds $((seconds + 120)) >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
pty=$(head -n1 "$work/sim.out")
"$cli" monitor --port "$pty" --out "$work/noise" --summary 1m --alert 70:5 \
  --mqtt "mqtt://127.0.0.1:$port/bench" --home-assistant >"$work/out.csv" 2>"$work/err.txt" &
monitor=$!
pids+=($monitor)
for _ in $(seq 300); do grep -q "the meter is connected" "$work/err.txt" && break; sleep 0.1; done
grep -q "the meter is connected" "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
sleep 10  # the warm-up: connections made, the first summaries out

ticks() { awk '{ print $14 + $15 }' "/proc/$monitor/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
readings=$(($(cat "$work"/noise/*.csv | grep -vc -e '^time,' -e '^start,' || true)))
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v n="$readings" 'BEGIN {
  cpu = t / hz;
  printf "monitor: %.2f CPU s in %d s (%d lines written in all): %.1f CPU s an hour, %.3f %% of a core\n",
         cpu, s, n, cpu * 3600 / s, 100 * cpu / s;
  if (cpu * 3600 / s >= 36) { print "over the goal of 36 s an hour"; exit 1 }
}'
