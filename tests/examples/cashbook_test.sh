#!/usr/bin/env bash
# Compiles every example module, then follows docs/tutorial-cashbook.md as a
# reader does: its ```sh blocks run in order, in one shell started in a
# checkout laid out as the reader's (the sources, and build/bin with the
# programs), with a home of our own; every line of its ```text blocks must be
# in their output. Then the results are checked: the task listed and
# installed, its module list, user and menu, and March's report.
#   cashbook_test.sh SOURCE_DIR BIN_DIR
# Run it as an ordinary user (tests/common/asuser.sh) and without registry
# variables: the programs then keep the task list in the home given here.
# With KEEP set, the scratch folder is kept and its path printed.
set -uo pipefail
src="$1"
bin="$2"
doc="$src/docs/tutorial-cashbook.md"
scratch="$(mktemp -d)"
[ -n "${KEEP:-}" ] && echo "$scratch" || trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every example module compiles (from a copy: a text form is converted beside
# its source).
for dir in "$src"/examples/*/; do
  name="$(basename "$dir")"
  mkdir -p "$scratch/compile/$name"
  cp "$dir"* "$scratch/compile/$name/" 2>/dev/null
  for source in "$scratch/compile/$name"/*.z; do
    if ! "$bin/zrun" compile "$source" -o "${source%.z}.WZN" >"$scratch/compile.log" 2>&1; then
      fail "compile $name/$(basename "$source"): $(cat "$scratch/compile.log")"
    fi
  done
done

# A home, configuration and run-time folders of our own.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

# The checkout as the reader has it after step 0. The settings program takes
# archives from its own folder, so it is a file of this folder (a link where
# the file system allows one, else a copy); the others may be symbolic links.
checkout="$scratch/zot"
mkdir -p "$checkout/build/bin"
for part in docs examples tests; do ln -s "$src/$part" "$checkout/$part"; done
for program in zrun zrun_full zcompile cashrep; do ln -s "$bin/$program" "$checkout/build/bin/$program"; done
ln "$bin/zotsetup" "$checkout/build/bin/zotsetup" 2>/dev/null || cp "$bin/zotsetup" "$checkout/build/bin/zotsetup"
cp "$bin/zotcash.zcf" "$checkout/build/bin/"

# The document's commands and the output it shows.
awk '/^```sh$/ { on = 1; next } /^```/ { on = 0 } on' "$doc" >"$scratch/steps.sh"
awk '/^```text$/ { on = 1; next } /^```/ { on = 0 } on' "$doc" >"$scratch/expected.txt"
[ -s "$scratch/steps.sh" ] || fail "no commands found in $doc"
if ! (cd "$checkout" && bash -e -o pipefail "$scratch/steps.sh") >"$scratch/steps.out" 2>"$scratch/steps.err"; then
  fail "the tutorial's commands stopped: $(tail -n 20 "$scratch/steps.err")"
fi
while IFS= read -r line; do
  [ -z "$line" ] && continue
  grep -qxF -- "$line" "$scratch/steps.out" ||
    fail "the tutorial shows '$line', the commands printed: $(tr '\n' ';' <"$scratch/steps.out")"
done <"$scratch/expected.txt"
grep -q '^report = ' "$scratch/steps.out" && ! grep -qx 'report = -[12]' "$scratch/steps.out" ||
  fail "the report was not built: $(cat "$scratch/steps.out" "$scratch/steps.err")"
grep -qF "В кассе (счёт 50): 1350.50" "$scratch/steps.err" ||
  fail "the balances item did not tell the cash in hand: $(cat "$scratch/steps.err")"

# The task: listed once, in the user's own list; its files, module list,
# user and menu as the archive brought them.
task="$HOME/cashtask"
listed="$(grep -rlF -- "$task" "$XDG_CONFIG_HOME" 2>/dev/null)"
[ -n "$listed" ] || fail "the task $task is not in the task list"
for file in Macro/CASHBOOK.WZN Macro/CASHBOOK.DFM Macro/CASHREP.rvf Users/Users.ini Users/User1/Menu.ini \
  System/datadefs.xml; do
  [ -f "$task/$file" ] || fail "not installed: $file"
done
[ -d "$task/Users/User1/Macro.sys" ] || fail "not installed: the user's module folder"
grep -q 'FileName="CASHBOOK.WZN"' "$task/Macro/Macros.xml" 2>/dev/null || fail "CASHBOOK is not in the module list"
users="$(iconv -f WINDOWS-1251 -t UTF-8 "$task/Users/Users.ini" 2>/dev/null | tr -d '\r')"
grep -qx 'Name=Кассир' <<<"$users" && grep -qx 'Directory=1' <<<"$users" ||
  fail "the users file does not give Кассир the folder User1: $users"
iconv -f WINDOWS-1251 -t UTF-8 "$task/Users/User1/Menu.ini" 2>/dev/null | grep -q 'Caption=&Касса' ||
  fail "the user's menu has no Касса"
iconv -f WINDOWS-1251 -t UTF-8 "$task/zcfg.txt" 2>/dev/null | grep -q 'Кассовая книга' ||
  fail "the archive has no description"

# March's report in the task: its two entries and totals, not April's.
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

# An install that fails leaves no task in the list.
if (cd "$checkout" && PATH="$checkout/build/bin:$PATH" zotsetup -Z "$HOME/nowhere/" zotnothere.zcf) \
  >"$scratch/failed.out" 2>&1; then
  fail "zotsetup -Z with a missing archive succeeded"
fi
grep -rqF -- "$HOME/nowhere" "$XDG_CONFIG_HOME" 2>/dev/null && fail "a failed install left its task in the list"

[ "$failures" -eq 0 ] && echo "cash book: all checks passed"
exit $((failures > 0))
