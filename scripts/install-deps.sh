#!/usr/bin/env bash
# Installs every Debian 12 package Brevilo needs to build, run and test. Idempotent: when all
# packages are already there it only checks and returns.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  libcurl4-openssl-dev libssl-dev curl python3-pyftpdlib python3-openssl vsftpd lftp
  openssl openssh-server openssh-client
  qt6-svg-dev qtkeychain-qt6-dev libqscintilla2-qt6-dev
  qt6-webengine-dev
  gnome-keyring dbus xvfb xauth
  at-spi2-core
  openbox x11-utils xdotool
  librsvg2-bin scdoc file dpkg-dev lintian desktop-file-utils appstream
  libgit2-dev git
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
