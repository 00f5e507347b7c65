#!/usr/bin/env bash
# Runs a command as an ordinary user, the way the programs are meant to be
# used: as root it drops to the test user (a system user with a home of its
# own, made by scripts/test-user.sh when missing); as anyone else it runs the
# command as that user. Either way the registry variables are removed, so the
# programs use their own stores and a program that needs root fails.
#
#   asuser.sh [--own DIR]... [--reach PATH]... [--] COMMAND [ARG...]
#
#   --own DIR     (root only) DIR and everything in it are given to the test
#                 user: scratch folders the command writes into.
#   --reach PATH  (root only) the test user must be able to read PATH (the
#                 build's programs, the sources); folders above it that the
#                 user cannot pass through get the search bit for others.
#                 COMMAND itself is always made reachable.
# ZOT_TEST_USER names the user (default "zottest"). As root, HOME, USER and
# LOGNAME become the test user's, the XDG folders and a TMPDIR the user cannot
# write are removed, and ZOT_TEST_SHOTS (when set) is created for that user.
# The exit code is the command's; 1 with a message when the user cannot be
# made or a path cannot be reached.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
owned=()
reach=()
while [ $# -gt 0 ]; do
  case "$1" in
    --own) owned+=("$2"); shift 2 ;;
    --reach) reach+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "asuser.sh: no command given" >&2; exit 2; }

unset ZOT_REGISTRY ZOT_MACHINE_REGISTRY

if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi

user="${ZOT_TEST_USER:-zottest}"
bash "$here/../../scripts/test-user.sh" "$user" >&2
uid="$(id -u "$user")"
gid="$(id -g "$user")"
home="$(getent passwd "$user" | cut -d: -f6)"

as_user() { setpriv --reuid="$uid" --regid="$gid" --init-groups -- "$@"; }

# Gives every folder above `path` that the user cannot pass through the
# search bit for others (never the read bit: the folders stay unlisted).
make_reachable() {
  local path dir
  path="$(readlink -f -- "$1" 2>/dev/null || echo "$1")"
  dir="$(dirname -- "$path")"
  local chain=()
  while :; do
    chain=("$dir" "${chain[@]}")
    [ "$dir" = "/" ] && break
    dir="$(dirname -- "$dir")"
  done
  for dir in "${chain[@]}"; do
    as_user test -x "$dir" || chmod o+x "$dir"
  done
  as_user test -r "$path" || { echo "asuser.sh: $user cannot read $path" >&2; exit 1; }
}

for dir in ${owned[@]+"${owned[@]}"}; do
  mkdir -p -- "$dir"
  chown -R "$uid:$gid" -- "$dir"
  make_reachable "$dir"
done
for path in ${reach[@]+"${reach[@]}"}; do make_reachable "$path"; done
case "$1" in
  */*) make_reachable "$1" ;;
esac
if [ -n "${ZOT_TEST_SHOTS:-}" ]; then
  mkdir -p -- "$ZOT_TEST_SHOTS"
  chown -R "$uid:$gid" -- "$ZOT_TEST_SHOTS"
  make_reachable "$ZOT_TEST_SHOTS"
fi

unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
if [ -n "${TMPDIR:-}" ] && ! as_user test -w "$TMPDIR"; then unset TMPDIR; fi
export HOME="$home" USER="$user" LOGNAME="$user"
cd / 2>/dev/null || true
exec setpriv --reuid="$uid" --regid="$gid" --init-groups -- "$@"
