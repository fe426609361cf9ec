#!/usr/bin/env bash
# Installs the Debian 12 packages SonoDesk needs to build, run and test; skips what is there.
#   setup.sh PACKAGE...   those packages too (the Windows build's cross tools)
set -euo pipefail
packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libqcustomplot-dev
          libqcustomplot2.1-qt6 libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
          clang libclang-rt-14-dev poppler-utils desktop-file-utils dpkg-dev libxml2-utils
          shared-mime-info man-db pkg-config libmosquitto-dev mosquitto mosquitto-clients libsqlite3-dev
          influxdb influxdb-client "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # Another package manager at work (an unattended upgrade) holds the lock: wait for it, up to
  # ten minutes, rather than fail at once.
  wait_lock=(-o DPkg::Lock::Timeout="${SONODESK_APT_LOCK_SECONDS:-600}")
  $sudo apt-get "${wait_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
