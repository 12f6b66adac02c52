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

exec ./build/zackenwelt-import "$@"
