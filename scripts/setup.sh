#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# A second run finds everything present and returns within seconds.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-httpserver-dev qt6-websockets-dev qt6-serialport-dev
  libqt6sql6-sqlite qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools libgl-dev
  fonts-inter fonts-manrope
  libbenchmark-dev libsqlite3-dev sqlite3
  libcups2-dev cups zbar-tools poppler-utils openssl
  libsodium-dev
  xvfb xdotool openbox
  python3 desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
