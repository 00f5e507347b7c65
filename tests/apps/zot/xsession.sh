# Helpers for the tests that start the real programs: a private X server
# (Xvfb) with the programs' files in a scratch folder, and the user's hands
# (xdotool: windows found by their title, mouse clicks, keys). Sourced by the
# test scripts; every helper fails the test with a message when it times out.

fail() {
  echo "FAIL: $*" >&2
  [ -n "${ZOT_TEST_SHOTS:-}" ] && shot "failure" || true
  exit 1
}

# start_session: scratch folders (the user's home, data, configuration with
# its own registry store, run-time folder), the X server. The programs run as
# the ordinary user running the test (tests/common/asuser.sh drops root) with
# no registry variable: what needs root fails the test.
start_session() {
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
  command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
  [ "$(id -u)" -ne 0 ] || { echo "run the test as an ordinary user (tests/common/asuser.sh)"; exit 1; }
  WORK="$(mktemp -d "${TMPDIR:-/tmp}/zotproc.XXXXXX")"
  export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
  export XDG_RUNTIME_DIR="$WORK/run" TMPDIR="$WORK/tmp"
  unset ZOT_REGISTRY ZOT_MACHINE_REGISTRY
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  local tries=0 picks=0
  while :; do
    picks=$((picks + 1))
    [ $picks -le 500 ] || { echo "no X server could be started: no free display number"; exit 1; }
    DISPLAY_NUMBER=$((200 + RANDOM % 700))
    # A number with a lock or a socket belongs to another server, or to one
    # that ended without removing them, whose files an ordinary user cannot
    # take over: another number is picked, and no try is counted.
    if [ -e "/tmp/.X${DISPLAY_NUMBER}-lock" ] || [ -e "/tmp/.X11-unix/X${DISPLAY_NUMBER}" ]; then
      continue
    fi
    Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$DISPLAY_NUMBER"
    for _ in $(seq 50); do
      xdotool getdisplaygeometry >/dev/null 2>&1 && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    # Ours only: a server of another test on the same number answers too,
    # while ours has ended on finding the display taken.
    sleep 0.2
    kill -0 "$XVFB_PID" 2>/dev/null && xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill "$XVFB_PID" 2>/dev/null || true
    tries=$((tries + 1))
    [ $tries -lt 5 ] || { echo "no X server could be started"; exit 1; }
  done
  trap end_session EXIT
}

end_session() {
  local rc=$?
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  [ $rc -eq 0 ] && rm -rf "$WORK"
  [ $rc -ne 0 ] && echo "files kept in $WORK" >&2
  return $rc
}

# start_app PROGRAM ARGS...: starts the program in the background (APP_PID).
start_app() {
  "$@" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
}

# wait_window REGEX [SECONDS]: prints the id of the first window whose title
# matches (the whole title when the regex is anchored).
wait_window() {
  local re="$1" limit="${2:-20}" id
  for _ in $(seq $((limit * 10))); do
    id="$(xdotool search --onlyvisible --name "$re" 2>/dev/null | head -1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while waiting for \"$re\": $(cat "$WORK/app.log")"
    sleep 0.1
  done
  fail "no window \"$re\" within $limit s; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
}

# no_window REGEX: fails when a window with that title is there.
no_window() {
  local id
  id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)"
  [ -z "$id" ] || fail "unexpected window \"$(xdotool getwindowname "$id")\""
}

# wait_gone REGEX [SECONDS]
wait_gone() {
  for _ in $(seq $(( ${2:-10} * 10 ))); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)" ] && return 0
    sleep 0.1
  done
  fail "window \"$1\" still there"
}

# click WINDOW X Y: a left click at a point of the window.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
# keys WINDOW KEY...: focuses the window, then types the keys.
keys() {
  local w="$1"; shift
  sleep 0.5  # a window just mapped takes the focus once it is shown
  xdotool windowfocus --sync "$w" 2>/dev/null || true
  xdotool key --delay 80 "$@"
  sleep 0.3
}

# wait_exit [SECONDS]: the program must end by itself with exit code 0.
wait_exit() {
  local limit="${1:-20}"
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      wait "$APP_PID"
      local rc=$?
      APP_PID=""
      [ $rc -eq 0 ] || fail "exit code $rc: $(cat "$WORK/app.log")"
      return 0
    fi
    sleep 0.1
  done
  fail "the program did not end within $limit s"
}

# shot NAME: a screenshot of the screen into $ZOT_TEST_SHOTS when set.
shot() {
  [ -n "${ZOT_TEST_SHOTS:-}" ] || return 0
  mkdir -p "$ZOT_TEST_SHOTS"
  if command -v import >/dev/null; then import -window root "$ZOT_TEST_SHOTS/$1.png" 2>/dev/null || true
  else xwd -root -silent >"$ZOT_TEST_SHOTS/$1.xwd" 2>/dev/null || true; fi
}
