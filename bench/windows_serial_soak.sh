#!/usr/bin/env bash
# The Windows build reading COM ports for a long time under Wine: scripts/test-windows-serial.sh
# for MINUTES (default 30) instead of its three, live on COM1 and monitor on COM2 side by side,
# every frame counted (none lost, no silent spell, no crash). Not part of CI. Needs what the
# test needs (scripts/build-windows.sh sonodesk-cli, scripts/build.sh sonodesk-cli
# sonodesk-meter-sim).
#   bench/windows_serial_soak.sh [MINUTES]
set -euo pipefail
minutes=${1:-30}
cd "$(dirname "$0")/.."
SONODESK_SERIAL_SECONDS=$((minutes * 60)) exec bash scripts/test-windows-serial.sh
