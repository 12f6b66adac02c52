#!/usr/bin/env bash
# Installs what the build needs, builds the program and starts it. When the engine configuration
# has no alias HEFTBASIS yet, a demo logbook is made and registered under it first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build -j2

if ! ./build/zackenwelt-logbook has-alias HEFTBASIS; then
  data="${XDG_DATA_HOME:-$HOME/.local/share}/zackenwelt-import"
  mkdir -p "$data"
  [ -f "$data/demo-logbook.sqlite" ] || ./build/zackenwelt-logbook demo "$data/demo-logbook.sqlite"
  ./build/zackenwelt-logbook register HEFTBASIS "$data/demo-logbook.sqlite"
  echo "The alias HEFTBASIS now names the demo logbook $data/demo-logbook.sqlite."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: start it on a desktop, or e.g. under xvfb-run." >&2
fi
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  # Chromium refuses to start as root with its sandbox on. The program never turns the sandbox
  # off; this start, as root, does so for itself only. Run it as a normal user to keep it on.
  echo "Running as root: the browsers' sandbox is off for this start. Run as a normal user to keep it on." >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec ./build/zackenwelt-import "$@"
