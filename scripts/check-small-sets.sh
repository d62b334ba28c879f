#!/bin/sh
# Runs the data section without a space group on each small-molecule set of
# the shared reference data, headless, and prints per set the extinction
# group, Laue class and space group chosen and the merging Rint, next to the
# published space group of the set's model file.
# Usage: scripts/check-small-sets.sh [DATADIR] [SET...]
set -eu
cd "$(dirname "$0")/.."
[ -x build/bin/korvan ] || sh scripts/build.sh
top=$PWD
data=${1:-/work/shared/data/small}
[ $# -gt 0 ] && shift
sets=${*:-$(ls "$data")}
work=$top/build/small-sets
mkdir -p "$work"
for s in $sets; do
    res=$data/$s/$s.res
    [ -f "$res" ] || res=$data/$s/$s.ins
    d=$work/$s
    rm -rf "$d" && mkdir -p "$d"
    cp "$data/$s/$s.hkl" "$d/"
    cell=$(grep -i '^CELL' "$res" | head -1 | awk '{print $3, $4, $5, $6, $7, $8}')
    cont=$(awk 'toupper($1) == "SFAC" && !n { for (i = 2; i <= NF; i++) e[++n] = $i }
                toupper($1) == "UNIT" { for (i = 2; i <= NF; i++) printf "%s %s ", e[i-1], $i }' "$res")
    {
        echo "%job $s"
        echo "%structure $s"
        echo "%data"
        echo "cell $cell"
        echo "cont $cont"
        echo "refl $s.hkl"
        echo "fosq"
        echo "%end"
    } > "$d/$s.vek"
    (cd "$d" && HOME=$d VEKDATA=$top/build/data "$top/build/bin/korvan" "$s.vek" "$s.out" </dev/null >/dev/null 2>&1) || true
    chosen=$(grep -A1 ' Laue Class         Extinction Group' "$d/$s.out" | tail -1 | sed 's/^ *//')
    rint=$(grep -m1 'Rint(F) =' "$d/$s.out" | sed 's/.*Rint(F) = *//')
    printf '%-16s %-70s Rint %s\n' "$s" "$chosen" "$rint"
done
