#!/usr/bin/env bash
# Builds the cash book's configuration archive from a folder holding the
# compiled module, its form, the report template and the text files of the
# example (the folder of docs/tutorial-cashbook.md, or the build's):
#   make-archive.sh FOLDER OUT.zcf
# FOLDER holds CASHBOOK.WZN, CASHBOOK.DFM, CASHREP.rvf and, as UTF-8,
# Menu.ini, Users.ini, zcfg.txt and datadefs.xml. The archive's entries are
# paths under the task's root, as the settings program installs them
# (zotsetup -Z TASKDIR ARCHIVE); texts the task reads are Windows-1251:
#   Macro/CASHBOOK.WZN   the compiled module
#   Macro/CASHBOOK.DFM   its form (converted from CASHBOOK.txt by the compile)
#   Macro/CASHREP.rvf    the monthly report's template
#   Users/Users.ini      the task's users: "Кассир", no password, folder User1
#   Users/User1/Menu.ini the user's menu "Касса"
#   Users/User1/Macro.sys/settings.ini the user's (empty) settings: it brings
#                        the user's module folder, which the main program
#                        requires (an empty folder is not expanded)
#   System/datadefs.xml  the task's table-definitions catalogue (empty: the
#                        cash book makes its tables itself); a task without
#                        one does not load
#   zcfg.txt             the description the settings program's wizard shows
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: make-archive.sh FOLDER OUT.zcf" >&2
  exit 2
fi
from="$(cd "$1" && pwd)"
out="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
for file in CASHBOOK.WZN CASHBOOK.DFM CASHREP.rvf Menu.ini Users.ini zcfg.txt datadefs.xml; do
  [ -f "$from/$file" ] || { echo "make-archive.sh: $from/$file is missing" >&2; exit 1; }
done
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Macro" "$stage/Users/User1/Macro.sys" "$stage/System"
cp "$from/CASHBOOK.WZN" "$from/CASHBOOK.DFM" "$from/CASHREP.rvf" "$stage/Macro/"
cp "$from/datadefs.xml" "$stage/System/"
: >"$stage/Users/User1/Macro.sys/settings.ini"
# Lines end with CR LF; the description has no break after its last line
# (every line is a paragraph of the wizard's page).
to1251() { awk 'NR > 1 { printf "\r\n" } { printf "%s", $0 } END { if (!last) printf "\r\n" }' last="${3:-}" "$1" |
  iconv -f UTF-8 -t WINDOWS-1251 >"$2"; }
to1251 "$from/Menu.ini" "$stage/Users/User1/Menu.ini"
to1251 "$from/Users.ini" "$stage/Users/Users.ini"
to1251 "$from/zcfg.txt" "$stage/zcfg.txt" last
rm -f "$out"
(cd "$stage" && cmake -E tar cf "$out" --format=zip Macro System Users zcfg.txt)
