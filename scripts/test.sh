#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# CI sets ZW_WARNINGS_AS_ERRORS=ON: a warning in the project's own code fails the build there.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZW_WARNINGS_AS_ERRORS="${ZW_WARNINGS_AS_ERRORS:-OFF}"
cmake --build build -j2
# Chromium refuses to run as root with its sandbox on; the tests turn it off for themselves only.
export QTWEBENGINE_DISABLE_SANDBOX=1
ctest --test-dir build --output-on-failure -j2
