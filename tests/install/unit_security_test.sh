#!/usr/bin/env bash
# The monitor's systemd unit: systemd-analyze verifies it and reads it without a complaint, and
# rates its exposure 2.0 or lower (offline, on the unit file, so no running systemd is needed).
# Skipped (77) where systemd-analyze is missing.
set -euo pipefail
unit=${1:?the unit file}
cli=${2:?the built sonodesk-cli}
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An instance as the service runs it, and one named by a stable by-id link.
for instance in ttyUSB0 'serial-by\x2did-usb\x2dFTDI_FT232R_A50285BI\x2dif00\x2dport0'; do
  # The program as installed would be found on systemd's own path; here, the one just built.
  sed "s|^ExecStart=sonodesk-cli |ExecStart=$cli |" "$unit" >"$work/sonodesk-monitor@$instance.service"
  (cd "$work" && systemd-analyze verify --man=no "./sonodesk-monitor@$instance.service") \
      >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "$instance: systemd-analyze verify failed"; }
  (cd "$work" && systemd-analyze security --offline=true --no-pager --threshold=20 \
      "./sonodesk-monitor@$instance.service") >"$work/out" 2>"$work/err" ||
    { cat "$work/out" "$work/err" >&2; fail "$instance: the exposure is over 2.0"; }
  if [ -s "$work/err" ]; then cat "$work/err" >&2; fail "$instance: systemd-analyze complained"; fi
  rating=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$work/out")
  [ -n "$rating" ] || { cat "$work/out" >&2; fail "$instance: no rating"; }
  awk -v r="$rating" 'BEGIN { exit !(r <= 2.0) }' || fail "$instance: rated $rating"
  echo "$instance: exposure $rating"
done
# The settings the rating does not see.
for line in 'RestartPreventExitStatus=1' 'UMask=0027' 'DevicePolicy=closed' \
    'DeviceAllow=/dev/%I rw' 'LoadCredential=mqtt-password:/etc/sonodesk/monitor-%i.password' \
    'LoadCredential=influx-password:/etc/sonodesk/monitor-%i.influx-password' \
    'StartLimitIntervalSec=600' 'StartLimitBurst=5' \
    'After=network-online.target time-sync.target'; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
if grep -qE 'SONODESK_(MQTT|INFLUX)_PASSWORD' "$unit"; then fail "the unit passes the password in the environment"; fi
