#!/usr/bin/env bash
# Installs what is missing, builds the main program and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$here"
build="${ZOT_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
if [ ! -x "$build/bin/ZOT" ]; then
  echo "The main program ZOT is not built yet: this checkout holds its libraries and tests only."
  exit 0
fi
exec "$build/bin/ZOT" "$@"
