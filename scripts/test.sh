#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test. Run as
# root, the tests of the real programs run as the ordinary user that
# scripts/test-user.sh makes (tests/common/asuser.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
if [ "$(id -u)" -eq 0 ]; then bash scripts/test-user.sh; fi
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
# ccache takes each file's headers from the compiler's own dependency output
# instead of running the preprocessor once more for every file it has not
# seen (docs/build-flags.md, "Build cost").
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
build="${ZOT_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOT_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
