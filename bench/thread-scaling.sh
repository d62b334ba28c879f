#!/bin/sh
# Wall time of korvan on the same sets at several core counts, and whether
# the listings agree (apart from the date, time and elapsed-time lines):
# runs bench/solve-sets.sh once per core count and prints per set the wall
# time at each count, the speed-up of the last count over the first, and
# "same" or "DIFFERENT" for the listings.
#
# Usage: bench/thread-scaling.sh [options] [SET...]
#   --cores "LIST"  core counts (default "1 4 16")
#   --phase LINE    as in solve-sets.sh (repeatable)
#   --work DIR      work directory (default build/thread-scaling)
#   --limit S       wall-time limit of each run (default 900)
# Default sets: the three largest, p21c_large p21212_1979688 co110.
set -eu
cd "$(dirname "$0")/.."
cores="1 4 16"
work=$PWD/build/thread-scaling
limit=900
phase=
while [ $# -gt 0 ]; do
    case $1 in
    --cores) cores=$2; shift 2 ;;
    --phase) phase="$phase --phase \"$2\""; shift 2 ;;
    --work) case $2 in /*) work=$2 ;; *) work=$PWD/$2 ;; esac; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    --*) echo "thread-scaling.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
sets=${*:-p21c_large p21212_1979688 co110}
mkdir -p "$work"
for n in $cores; do
    eval "sh bench/solve-sets.sh --no-peer --blind --threads $n --limit $limit --work \"$work/cores$n\" $phase $sets" \
        > "$work.cores$n.txt" 2>&1 || { echo "thread-scaling.sh: the run at $n cores failed (see $work.cores$n.txt)" >&2; exit 1; }
done
# The listing without the lines that name the clock (those that start with
# the time of day too).
plain() { grep -v -e 'Korvan starts on' -e 'Korvan ends' -e 'Elapsed time' -e 'CPU Time' \
    -e '^[0-9][0-9]:[0-9][0-9]:[0-9][0-9] ' "$1" 2>/dev/null; }
first=${cores%% *}
last=${cores##* }
printf '%-15s' set
for n in $cores; do printf ' %9s' "${n} cores"; done
printf ' %9s  %s\n' speed-up listings
for s in $sets; do
    printf '%-15s' "$s"
    for n in $cores; do
        w=$(awk -F': ' '/Elapsed \(wall clock\)/ { k = split($2, t, ":"); v = 0
            for (i = 1; i <= k; i++) v = v * 60 + t[i]; printf "%.2f", v }' "$work/cores$n/$s/time.txt" 2>/dev/null)
        printf ' %9s' "${w:--}"
        eval "wall_$n=\${w:-}"
    done
    a=$(eval "printf '%s' \"\$wall_$first\"")
    b=$(eval "printf '%s' \"\$wall_$last\"")
    up=$(awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "-" }')
    same=same
    for n in $cores; do
        plain "$work/cores$first/$s/$s.out" > "$work/a.txt"
        plain "$work/cores$n/$s/$s.out" > "$work/b.txt"
        cmp -s "$work/a.txt" "$work/b.txt" || same=DIFFERENT
    done
    rm -f "$work/a.txt" "$work/b.txt"
    printf ' %9s  %s\n' "$up" "$same"
done
