#!/usr/bin/env bash
# Installs what is missing, builds the main program and starts it. On the
# first run it also prepares the demo task (a local task with one user
# without a password, whose menu runs modules compiled from examples/demo)
# in the user's data folder and lists it in the task list.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$here"
build="${ZOT_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target ZOT zotswitch zotcomp
if [ ! -x "$build/bin/ZOT" ]; then
  echo "The main program ZOT is not built yet: this checkout holds its libraries and tests only."
  exit 0
fi
"$build/bin/ZOT" --prepare-demo "$here/examples/demo"
exec "$build/bin/ZOT" "$@"
