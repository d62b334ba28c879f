#!/bin/sh
# Builds Vek and runs the bundled example job headless in a scratch
# directory under build/, then prints its listing.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
top=$PWD
work=$top/build/example
rm -rf "$work" && mkdir -p "$work"
cp examples/sucrose/* "$work"/
cd "$work"
status=0
HOME=$work VEKDATA=$top/build/data "$top/build/bin/korvan" sucrose.vek sucrose.out </dev/null || status=$?
cat sucrose.out
exit $status
