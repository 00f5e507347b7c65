#!/usr/bin/env bash
# The compiler program as a user meets it: started as a process under a
# private X server, it shows its window for an unnamed source, opens a demo
# source given on the command line, edits and saves a UTF-8 source in its own
# encoding, and ends through "Файл" > "Выход" (Ctrl+X) with exit code 0.
#   zotcomp_process_test.sh BIN_DIR SOURCE_DIR (screenshots into $ZOT_TEST_SHOTS when set)
bin="$1"
src="$2"
. "$src/tests/apps/zot/xsession.sh"
start_session

start_app "$bin/zotcomp"
main="$(wait_window '^Компилятор\.ЗОТ \(noname\.z\)$')"
shot zotcomp-start
keys "$main" ctrl+x
wait_exit 20

# A source named on the command line: its path in the caption, natively.
mkdir -p "$WORK/src"
iconv -f UTF-8 -t CP1251 "$src/examples/demo/FAULTY.z" >"$WORK/src/FAULTY.z"  # sources are Windows-1251
start_app "$bin/zotcomp" "$WORK/src/FAULTY.z"
main="$(wait_window "^Компилятор\\.ЗОТ \\(${WORK//./\\.}/src/FAULTY\\.z\\)\$")"
shot zotcomp-source
keys "$main" ctrl+x
wait_exit 20

# A UTF-8 source (the cash book's, as written on Linux): its Cyrillic shown
# as such; an edit saved with F2 leaves it UTF-8 with its own line ends, the
# rest of the file byte for byte as it was.
cp "$src/examples/cashbook/CASHBOOK.z" "$WORK/src/CASHBOOK.z"
start_app "$bin/zotcomp" "$WORK/src/CASHBOOK.z"
main="$(wait_window "^Компилятор\\.ЗОТ \\(${WORK//./\\.}/src/CASHBOOK\\.z\\)\$")"
shot zotcomp-utf8
keys "$main" ctrl+End space slash slash space o k F2
{ head -c -1 "$src/examples/cashbook/CASHBOOK.z"; printf ' // ok\n'; } >"$WORK/expected.z"
cmp -s "$WORK/src/CASHBOOK.z" "$WORK/expected.z" ||
  fail "the saved source differs from the edited one: $(cmp "$WORK/src/CASHBOOK.z" "$WORK/expected.z" 2>&1)"
keys "$main" ctrl+x
wait_exit 20
