#!/usr/bin/env bash
# The sanitizer run of the whole suite: AddressSanitizer (with leak checks) and
# UndefinedBehaviorSanitizer, undefined behaviour halting the program, so any
# report fails its test. Slow (a full build of its own and every case under
# the sanitizers), hence not part of scripts/test.sh; run it before a release
# or after touching memory-handling code.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
build="${ZOT_SANITIZE_BUILD_DIR:-build-asan}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOT_BUILD_TESTS=ON -DZOT_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
