#!/usr/bin/env bash
# Compiles every example module, installs the cash book's configuration
# archive into a scratch task as the settings program does, and runs the
# cash book's macros there headless: entries, totals, balances per account
# and March's report, built to a file.
#   cashbook_test.sh ZRUN ZOTSETUP EXAMPLES_DIR ARCHIVE
# With KEEP set, the scratch folder is kept and its path printed.
set -uo pipefail
zrun="$1"
zotsetup="$2"
examples="$3"
archive="$4"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
[ -n "${KEEP:-}" ] && echo "$scratch" || trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every example module compiles (from a copy: a text form is converted beside
# its source).
for dir in "$examples"/*/; do
  name="$(basename "$dir")"
  mkdir -p "$scratch/compile/$name"
  cp "$dir"* "$scratch/compile/$name/" 2>/dev/null
  for source in "$scratch/compile/$name"/*.z; do
    if ! "$zrun" compile "$source" -o "${source%.z}.WZN" >"$scratch/compile.log" 2>&1; then
      fail "compile $name/$(basename "$source"): $(cat "$scratch/compile.log")"
    fi
  done
done

# The archive into a new task, with a registry of our own.
export ZOT_MACHINE_REGISTRY="$scratch/registry.txt"
export ZOT_REGISTRY="$scratch/registry.txt"
task="$scratch/task"
if ! "$zotsetup" -Z "$task/" "$archive" >"$scratch/setup.log" 2>&1; then
  fail "zotsetup -Z: $(cat "$scratch/setup.log")"
fi
for file in Macro/CASHBOOK.WZN Macro/CASHBOOK.DFM Macro/CASHREP.rvf Users/User1/Menu.ini System/datadefs.xml; do
  [ -f "$task/$file" ] || fail "not installed: $file"
done
[ -d "$task/Users/User1/Macro.sys" ] || fail "not installed: the user's module folder"
grep -q 'FileName="CASHBOOK.WZN"' "$task/Macro/Macros.xml" 2>/dev/null || fail "CASHBOOK is not in the module list"
iconv -f WINDOWS-1251 -t UTF-8 "$task/Users/User1/Menu.ini" 2>/dev/null | grep -q 'FuncName=Report' ||
  fail "the menu has no report item"

# The macros, on the installed module and template.
cp "$here/CASHDRV.z" "$task/Macro/"
if ! "$zrun" exec "$task/Macro/CASHDRV.z" --task "$task" >"$scratch/run.out" 2>"$scratch/run.err"; then
  fail "zrun exec: $(cat "$scratch/run.err")"
fi
expect() {
  grep -qx "$1" "$scratch/run.out" || fail "expected '$1' in: $(tr '\n' ';' <"$scratch/run.out")"
}
expect "bookIn = 1750.5"
expect "bookOut = 400"
expect "cash = 1350.5"
expect "customer = -1750.5"
expect "advance = 400"
grep -q '^report = -\?[0-9]' "$scratch/run.out" && ! grep -qx 'report = -[12]' "$scratch/run.out" ||
  fail "the report was not built: $(cat "$scratch/run.out" "$scratch/run.err")"
grep -qF "В кассе (счёт 50): 1350.50" "$scratch/run.err" ||
  fail "the balances item did not tell the cash in hand: $(cat "$scratch/run.err")"

# The report's result: March's two entries and totals, not April's.
result="$task/Report/CASHREP.rvf"
if [ -f "$result" ]; then
  text="$(tr -d '\000' <"$result" | iconv -f WINDOWS-1251 -t UTF-8 -c)"
  for want in "1500.00" "400.00" "1100.00" "Итого приход: 1500.00" "Выдано под отчёт"; do
    grep -qF "$want" <<<"$text" || fail "the report lacks '$want'"
  done
  grep -qF "250.50" <<<"$text" && fail "the report holds April's entry"
else
  fail "no report file $result"
fi

[ "$failures" -eq 0 ] && echo "cash book: all checks passed"
exit $((failures > 0))
