#!/bin/sh
# Builds Vek and runs a bundled example job headless in a scratch
# directory under build/, then prints its listing.
# Usage: scripts/run-example.sh [EXAMPLE]   (sucrose by default; thpp solves)
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
top=$PWD
name=${1:-sucrose}
[ -f "examples/$name/$name.vek" ] || { echo "no example named $name in examples/" >&2; exit 2; }
work=$top/build/example
rm -rf "$work" && mkdir -p "$work"
cp "examples/$name"/* "$work"/
cd "$work"
status=0
HOME=$work VEKDATA=$top/build/data "$top/build/bin/korvan" "$name.vek" "$name.out" </dev/null || status=$?
cat "$name.out"
exit $status
