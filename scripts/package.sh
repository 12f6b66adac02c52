#!/usr/bin/env bash
# Builds the Debian package build-package/zackenwelt-import_<version>_<arch>.deb from a Release
# build. Install it with: sudo apt-get install ./build-package/zackenwelt-import_*.deb
#   PACKAGE_BUILD_DIR   build directory (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${PACKAGE_BUILD_DIR:-build-package}"

bash scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DZW_BUILD_BENCH=OFF -DZW_BUILD_FUZZ=OFF
cmake --build "$build_dir" -j2
# A package left from an earlier version would be taken for this one.
rm -f "$build_dir"/zackenwelt-import_*.deb
(cd "$build_dir" && cpack -G DEB)
ls "$build_dir"/zackenwelt-import_*.deb
