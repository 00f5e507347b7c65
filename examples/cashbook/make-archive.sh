#!/usr/bin/env bash
# Builds the cash book's configuration archive, as the settings program
# installs it (zotsetup -Z TASKDIR ARCHIVE):
#   make-archive.sh ZRUN CASHREP.rvf OUT.zcf
# The archive's entries are paths under the task's root:
#   Macro/CASHBOOK.WZN   the compiled module
#   Macro/CASHBOOK.DFM   its form (converted from CASHBOOK.txt)
#   Macro/CASHREP.rvf    the monthly report's template
#   Users/User1/Menu.ini the first user's menu (Windows-1251)
#   Users/User1/Macro.sys/settings.ini the first user's (empty) settings: it
#                        brings the user's module folder, which the main
#                        program requires (an empty folder is not expanded)
#   System/datadefs.xml  the task's table-definitions catalogue (empty: the
#                        cash book makes its tables itself); a task without
#                        one does not load
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zrun="$1"
template="$2"
out="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/src" "$stage/tree/Macro" "$stage/tree/Users/User1/Macro.sys" "$stage/tree/System"
cp "$here/CASHBOOK.z" "$here/CASHBOOK.txt" "$stage/src/"
"$zrun" compile "$stage/src/CASHBOOK.z" -o "$stage/tree/Macro/CASHBOOK.WZN"
cp "$stage/src/CASHBOOK.DFM" "$template" "$stage/tree/Macro/"
cp "$here/datadefs.xml" "$stage/tree/System/"
: >"$stage/tree/Users/User1/Macro.sys/settings.ini"
iconv -f UTF-8 -t WINDOWS-1251 "$here/Menu.ini" > "$stage/tree/Users/User1/Menu.ini"
rm -f "$out"
(cd "$stage/tree" && cmake -E tar cf "$out" --format=zip Macro System Users)
