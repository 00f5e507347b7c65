#!/bin/sh
# Compiles every macro source of examples/ and tests/fixtures (and the
# benchmark's two generated 50,000-line modules) with zcompile, with and without
# the line table, into OUTDIR: each module, and the messages and exit code of
# each compile. Run it before and after a change to the compiler and compare
# the two directories (diff -r): modules and messages must not change.
#   bench/compiler/compile_samples.sh BUILD_DIR OUTDIR
set -eu
build=$1
out=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/compiler_bench" --write-sources "$work"
# Compiled from a copy: a compile may write files beside its source (the
# binary form made from a text form).
mkdir -p "$work/tree/tests"
cp -r "$root/examples" "$work/tree/"
cp -r "$root/tests/fixtures" "$work/tree/tests/"
n=0
for src in $(cd "$work/tree" && find examples tests/fixtures -name "*.z" | sort) BENCH/Big.z BENCH/Mixed.z; do
  case $src in
    BENCH/*) path=$work/${src#BENCH/} ;;
    *) path=$work/tree/$src ;;
  esac
  name=$(echo "$src" | tr '/' '_')
  for mode in plain debug; do
    flag=
    [ $mode = debug ] && flag=--debug
    rc=0
    "$build/bin/zcompile" "$path" -o "$out/$name.$mode.WZN" $flag >"$out/$name.$mode.out" 2>&1 || rc=$?
    echo "exit $rc" >>"$out/$name.$mode.out"
    n=$((n + 1))
  done
done
echo "$n compiles into $out"
