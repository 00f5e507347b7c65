#!/usr/bin/env bash
# The maximised-window tests of the shell under a real window manager, whose
# frames and placements come asynchronously: a private X server (Xvfb) with
# openbox, the tests on Qt's xcb platform. 77 (skipped) without those tools.
#   maximised_wm_test.sh SHELL_TESTS SOURCE_DIR   (screenshots into $ZOT_TEST_SHOTS when set)
tests="$1"
src="$2"
command -v openbox >/dev/null || { echo "openbox is not installed"; exit 77; }
. "$src/tests/apps/zot/xsession.sh"
start_session

openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
stop_wm() { kill "$WM_PID" 2>/dev/null; wait "$WM_PID" 2>/dev/null; }
sleep 1
kill -0 "$WM_PID" 2>/dev/null || fail "openbox did not start: $(cat "$WORK/openbox.log")"

QT_QPA_PLATFORM=xcb "$tests" --gtest_filter='Maximised.*' >"$WORK/tests.log" 2>&1
rc=$?
stop_wm
cat "$WORK/tests.log"
[ $rc -eq 0 ] || fail "the tests failed under the window manager"
