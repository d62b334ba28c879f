#!/bin/sh
# Installs what a fresh Debian machine lacks to build and test Vek.
# As root it runs apt-get; otherwise it prints the apt-get line and stops.
set -eu

PACKAGES="build-essential cmake ninja-build ccache pkg-config \
libgtk2.0-dev libfftw3-dev libglew-dev libgl1-mesa-dev libglu1-mesa-dev \
libcurl4-openssl-dev libccp4-dev libccp4-data \
googletest libgtest-dev libgmock-dev libbenchmark-dev \
xvfb xauth libgl1-mesa-dri mesa-utils \
python3-cctbx python3-gemmi"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Vek needs these Debian packages:$missing" >&2
  echo "Run as root:  apt-get install -y$missing" >&2
  exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq $missing >/dev/null
