#!/usr/bin/env bash
# Makes the ordinary user that the tests of the real programs run as when the
# suite runs as root (tests/common/asuser.sh): a system user with a group and
# a home of its own and no log-in shell. Does nothing when the user exists or
# when not run as root.
#   test-user.sh [NAME]   (default: $ZOT_TEST_USER, else "zottest")
set -euo pipefail
user="${1:-${ZOT_TEST_USER:-zottest}}"
id -u "$user" >/dev/null 2>&1 && exit 0
[ "$(id -u)" -eq 0 ] || { echo "test-user.sh: only root can make the user $user" >&2; exit 1; }
# Parallel tests may ask at once: one of them makes the user.
exec 9>/tmp/.zot-test-user.lock
flock 9
id -u "$user" >/dev/null 2>&1 && exit 0
shell=/usr/sbin/nologin
[ -x "$shell" ] || shell=/bin/false
useradd --system --user-group --create-home --home-dir "/var/lib/$user" --shell "$shell" "$user"
echo "made the test user $user (home /var/lib/$user)"
