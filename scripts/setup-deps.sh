#!/usr/bin/env bash
# Installs the Debian packages Clivora builds, runs and tests with, when any is missing.
# Needs root (or sudo) on Debian 12; a no-op when everything is already there.
set -euo pipefail

PKGS=(
  g++ cmake ninja-build pkg-config ccache make
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 qt6-image-formats-plugins qt6-qpa-plugins
  libgl-dev libvulkan-dev
  libavformat-dev libavcodec-dev libavfilter-dev libavdevice-dev
  libswscale-dev libswresample-dev libavutil-dev
  libmediainfo-dev libsdl2-dev libcurl4-gnutls-dev libsimpleini-dev libicu-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  libuchardet-dev
  ffmpeg fonts-dejavu-core fonts-droid-fallback
  dpkg-dev desktop-file-utils appstream
  clang libclang-rt-14-dev
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
