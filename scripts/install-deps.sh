#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmark, the fuzzers and the Debian
# package (dpkg-shlibdeps, file, and the desktop entry's and metainfo's validators) need.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev libgl-dev
  qt6-qpa-plugins libqt6svg6 qt6-translations-l10n
  libbenchmark-dev libsqlite3-dev sqlite3 xauth xvfb fonts-dejavu-core
  pxlib-dev
  dpkg-dev file desktop-file-utils appstream
  postgresql postgresql-client libpq-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
