#!/usr/bin/env bash
# Installs what is missing, builds the main program and starts it. On the
# first run it also prepares the demo task (a local task with one user
# without a password, whose menu runs modules compiled from examples/demo)
# in the user's data folder and lists it in the task list. With
# --file-server-demo it prepares a file-server task instead and starts two
# instances of the main program, one per workstation folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$here"
build="${ZOT_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target ZOT zotswitch zotcomp
if [ "${1:-}" = "--file-server-demo" ]; then
  # Two workstations (users Анна and Борис) of one file-server task sharing
  # one store; each has its own folder, registry file (its task list too)
  # and instance lock.
  demo="${XDG_DATA_HOME:-$HOME/.local/share}/zot/fsdemo"
  "$build/bin/ZOT" --prepare-fs-demo "$here/examples/demo" "$demo"
  for n in 1 2; do
    mkdir -p "$demo/ws$n/run" && chmod 700 "$demo/ws$n/run"
    ZOT_REGISTRY="$demo/ws$n/registry.txt" ZOT_MACHINE_REGISTRY="$demo/ws$n/registry.txt" \
      XDG_RUNTIME_DIR="$demo/ws$n/run" "$build/bin/ZOT" &
    sleep 2
  done
  wait
  exit 0
fi
"$build/bin/ZOT" --prepare-demo "$here/examples/demo"
exec "$build/bin/ZOT" "$@"
