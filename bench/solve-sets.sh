#!/bin/sh
# Solves every small-molecule set of the shared reference data as a user
# would (a directives file with the cell, the content and the reflection
# file only, no space group, an empty phase section) and runs the peer
# (cctbx charge flipping, ../shared/tools/cf_solve.py) on the same set on
# the same machine, then prints per set: solved or not by each, wall time of
# each and their ratio, peak memory of each; and the totals: sets solved by
# each, the median time ratio.
#
# A set counts as solved by korvan when the run ends with status 0 and the
# final atom list it writes matches the published model
# (../shared/tools/solution_check.py --min-occ 0.5: at least 90 % of the
# non-H atoms of occupancy >= 0.5 within 0.5 A; the count over all published
# atoms, minor disorder components included, is shown beside it). When the run writes no atom list the
# table says "no atom list" and shows the mean phase error of the best kept
# trial (the first set developed), the lowest error of the sets developed
# (one a block) and the lowest error of any trial, all against the
# published model given with "know"; when the run ends in error
# it shows the run's error message. The time ratio is given for runs that
# end with status 0. The space group the run chose is compared with the
# published one (same Laue class and systematic absences).
#
# Usage: bench/solve-sets.sh [options] [SET...]
#   --threads N    cores given to korvan (default all): the run is bound to
#                  cores 0..N-1 with taskset (korvan's trial and reflection
#                  workers share the cores it may use)
#   --phase LINE   add LINE to the phase section (repeatable), to follow a
#                  route other than the default one (e.g. --phase sdm)
#   --blind        leave "know" out (no phase errors; the run a user makes)
#   --no-peer      run korvan only
#   --limit S      wall-time limit of each run in seconds (default 900)
#   --data DIR     the sets (default /work/shared/data/small)
#   --work DIR     work directory (default build/solve-sets)
#   --held-out GROUPS
#                  instead of the shared sets, make held-out random structures
#                  (../shared/tools/random_model.py, then make_synthetic.py
#                  --p1: the full sphere, unmerged) in the space groups GROUPS
#                  (separated by ';', e.g. "P -1;P 21/c;P 21 21 21") into
#                  WORK/held-out/, one set per group and seed, and solve them
#   --seeds N      held-out structures per space group (default 1; seeds 1..N)
# Every run's files stay in WORK/<set>/ (korvan) and WORK/<set>/peer.json.
set -eu
cd "$(dirname "$0")/.."
top=$PWD
data=/work/shared/data/small
work=$top/build/solve-sets
tools=/work/shared/tools
threads=
phase=
know=1
peer=1
limit=900
heldout=
seeds=1
while [ $# -gt 0 ]; do
    case $1 in
    --threads) threads=$2; shift 2 ;;
    --phase) phase="$phase$2
"; shift 2 ;;
    --blind) know=0; shift ;;
    --no-peer) peer=0; shift ;;
    --limit) limit=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --work) case $2 in /*) work=$2 ;; *) work=$PWD/$2 ;; esac; shift 2 ;;
    --held-out) heldout=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    -h|--help) sed -n '2,41p' "$0"; exit 0 ;;
    --*) echo "solve-sets.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ -x build/bin/korvan ] || sh scripts/build.sh
bind=
if [ -n "$threads" ]; then
    command -v taskset >/dev/null || { echo "solve-sets.sh: taskset is needed for --threads" >&2; exit 2; }
    bind="taskset -c 0-$((threads - 1))"
fi
[ -x /usr/bin/time ] || { echo "solve-sets.sh: /usr/bin/time is needed for the peak memory" >&2; exit 2; }
mkdir -p "$work"
if [ -n "$heldout" ]; then
    # One set per space group and seed: the random model is the published
    # model of the set, the unmerged full-sphere intensities its data.
    data=$work/held-out
    rm -rf "$data" && mkdir -p "$data"
    made=
    oldifs=$IFS
    IFS=';'
    for g in $heldout; do
        IFS=$oldifs
        g=$(printf '%s' "$g" | sed 's/^ *//; s/ *$//')
        [ -n "$g" ] || continue
        tag=$(printf '%s' "$g" | tr -d ' ' | tr '/' '_' | tr -- '-' 'm')
        seed=1
        while [ "$seed" -le "$seeds" ]; do
            name=ho_${tag}_$seed
            dd=$data/$name
            mkdir -p "$dd"
            if /usr/bin/python3 "$tools/random_model.py" "$g" "$dd/$name.res" --seed "$seed" >/dev/null 2>"$dd/make.err" &&
                (cd "$dd" && /usr/bin/python3 "$tools/make_synthetic.py" "$name.res" syn --p1 --seed "$seed" >/dev/null 2>>make.err) &&
                mv "$dd/syn.hkl" "$dd/$name.hkl"; then
                made="$made $name"
            else
                echo "solve-sets.sh: held-out set in $g (seed $seed) not made: $(tail -1 "$dd/make.err")" >&2
            fi
            seed=$((seed + 1))
        done
        IFS=';'
    done
    IFS=$oldifs
    set -- $made
fi
sets=${*:-$(ls "$data")}
table=$work/table.txt
: > "$table"

# Wall seconds and peak memory (MB) from a /usr/bin/time -v report.
wall_of() { [ -f "$1" ] || return 0; awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0
            for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.2f", s }' "$1"; }
rss_of() { [ -f "$1" ] || return 0; awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$1"; }

printf '%-15s %-16s %-5s %-32s %6s %7s %7s %7s %6s | %-8s %7s %6s | %6s\n' set "space group" "" "korvan result" wall MPE MPE MPE "MB" peer wall MB ratio
printf '%-15s %-16s %-5s %-32s %6s %7s %7s %7s %6s | %-8s %7s %6s | %6s\n' "" "" "" "" "s" "kept" "devel." "lowest" "" "" "s" "" "k/peer"
for s in $sets; do
    src=$data/$s
    [ -f "$src/$s.hkl" ] || { echo "solve-sets.sh: no $src/$s.hkl" >&2; continue; }
    res=$src/$s.res
    [ -f "$res" ] || res=$src/$s.ins
    # The check reads the CIF model where cctbx cannot read the .res.
    known=$res
    if [ -f "$src/${s}_model.cif" ] && grep -qi '^RESI' "$res"; then known=$src/${s}_model.cif; fi
    d=$work/$s
    rm -rf "$d" && mkdir -p "$d"
    cp "$src/$s.hkl" "$d/"
    cp "$res" "$d/known.res"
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
        [ "$know" = 1 ] && echo "know known.res"
        echo "%phase"
        printf '%s' "$phase"
        echo "%end"
    } > "$d/$s.vek"
    touch "$d/.start"
    rc=0
    (cd "$d" && env HOME="$d" VEKDATA="$top/build/data" ${threads:+OMP_NUM_THREADS=$threads} \
        /usr/bin/time -v -o time.txt timeout "$limit" $bind "$top/build/bin/korvan" "$s.vek" "$s.out" \
        </dev/null >korvan.log 2>&1) || rc=$?
    kwall=$(wall_of "$d/time.txt")
    # The space group the run chose, against the published one (Laue class
    # and absences, the most the data can tell).
    sg=$(sed -n 's/^ Space group ([a-z]*) *: *\(.*[^ ]\) *$/\1/p' "$d/$s.out" 2>/dev/null | tail -1)
    sgok=-
    if [ -n "$sg" ]; then
        sgok=$(/usr/bin/python3 -c 'import sys
sys.path.insert(0, sys.argv[1])
import refcommon as rc
from cctbx import sgtbx
a = rc.load_structure(sys.argv[2]).space_group_info(); b = sgtbx.space_group_info(sys.argv[3])
ga, gb = a.group(), b.group()
same = ga.laue_group_type() == gb.laue_group_type() and all(
    ga.is_sys_absent((h, k, l)) == gb.is_sys_absent((h, k, l))
    for h in range(-8, 9) for k in range(-8, 9) for l in range(-8, 9) if (h, k, l) != (0, 0, 0))
print("ok" if same else "WRONG")' "$tools" "$known" "$sg" 2>/dev/null || echo "?")
    fi
    krss=$(rss_of "$d/time.txt")
    out=$d/$s.out
    # The final atom list: a structure file the run wrote (not the model
    # given to it, not the reflections).
    cand=$(cd "$d" && find . -maxdepth 1 -newer .start -type f \( -name '*.res' -o -name '*.ins' -o -name '*.pdb' \) \
        ! -name known.res -printf '%T@ %f\n' 2>/dev/null | sort -n | tail -1 | cut -d' ' -f2)
    # The phase error of each developed set, in block order.
    devs=$(awk '/^ Set +1 +Trial .*MPE/ { for (i = 1; i <= NF; i++) if ($i == "MPE") print $(i+1) }' "$out" 2>/dev/null || true)
    kept=$(printf '%s\n' $devs | head -1)
    bestdev=$(printf '%s\n' $devs | sort -n | head -1)
    # Without "know" there are no phase errors: the table's column would
    # otherwise take another figure of the trial table.
    if [ -z "$kept" ] && [ "$know" = 1 ]; then
        kept=$(awk '/Set  \(Trial\)/ { getline; getline; v = $9 } END { if (v != "") print v }' "$out" 2>/dev/null | tr -d ')' || true)
    fi
    low=$(grep 'Trial #.*Mean Phase Error' "$out" 2>/dev/null | awk '{print $8}' | sort -n | head -1 || true)
    if [ "$rc" = 124 ]; then
        kres="time limit"
    elif [ "$rc" != 0 ]; then
        msg=$(awk '/\* +ERROR +\*/ { getline; gsub(/^ *\* *| *\* *$/, ""); print; exit }' "$out" 2>/dev/null || true)
        [ -n "$msg" ] || msg=$(grep -v '^ *$' "$d/korvan.log" 2>/dev/null | tail -3 | head -1)
        kres="status $rc: ${msg:-see $s.out}"
    elif [ -n "$cand" ]; then
        # Minor disorder components (occupancy below 0.5) are left out of the
        # count, as the data's README asks; the count over every published
        # atom follows in brackets when it differs.
        if /usr/bin/python3 "$tools/solution_check.py" "$known" "$d/$cand" --min-occ 0.5 --json > "$d/check.json" 2>"$d/check.err" &&
            /usr/bin/python3 "$tools/solution_check.py" "$known" "$d/$cand" --json > "$d/check-all.json" 2>>"$d/check.err"; then
            kres=$(/usr/bin/python3 -c 'import json,math,sys
r = json.load(open(sys.argv[1])); m = r.get("n_matched", 0); n = r.get("n_known", 0)
a = json.load(open(sys.argv[2])); am = a.get("n_matched", 0); an = a.get("n_known", 0)
t = "%s %d/%d" % ("solved" if n and m >= math.ceil(0.9 * n - 1e-9) else "not solved", m, n)
print(t + (" (all %d/%d)" % (am, an) if an != n else ""))' "$d/check.json" "$d/check-all.json" 2>/dev/null || echo "check failed")
        else
            kres="check failed"
        fi
    else
        kres="no atom list"
    fi
    kres=$(printf '%s' "$kres" | cut -c1-32)
    pres=- pwall= prss=
    if [ "$peer" = 1 ]; then
        /usr/bin/time -v -o "$d/peer-time.txt" timeout "$limit" /usr/bin/python3 "$tools/cf_solve.py" "$src" \
            --time-limit "$limit" --json > "$d/peer.json" 2>"$d/peer.err" || true
        pres=$(/usr/bin/python3 -c 'import json,sys
r = json.load(open(sys.argv[1])); print("%s %.2f" % ("solved" if r["solved"] else "unsolved", r["wall_s"]))' "$d/peer.json" 2>/dev/null || echo "failed 0")
        pwall=${pres#* }
        pres=${pres% *}
        prss=$(rss_of "$d/peer-time.txt")
    fi
    ratio=-
    [ "$rc" = 0 ] && [ -n "$pwall" ] && [ -n "$kwall" ] && ratio=$(awk -v k="$kwall" -v p="$pwall" 'BEGIN { if (p > 0) printf "%.2f", k / p; else print "-" }')
    printf '%-15s %-16s %-5s %-32s %6s %7s %7s %7s %6s | %-8s %7s %6s | %6s\n' "$s" "${sg:--}" "$sgok" "$kres" "$kwall" "${kept:--}" "${bestdev:--}" "${low:--}" "$krss" \
        "$pres" "${pwall:--}" "${prss:--}" "$ratio"
    case $kres in solved*) ksolved=1 ;; *) ksolved=0 ;; esac
    psolved=0
    [ "$pres" = solved ] && psolved=1
    printf '%s\t%s\t%s\t%s\n' "$s" "$ksolved" "$psolved" "$ratio" >> "$table"
done
awk -F'\t' '{ n++; ks += $2; ps += $3; if ($4 != "-") r[++m] = $4 + 0 }
     END {
        for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
        med = m == 0 ? "-" : sprintf("%.2f", m % 2 ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2)
        printf "\nsets %d   solved by korvan %d (%.0f %%)   by the peer %d   median wall-time ratio korvan/peer %s\n", n, ks, n ? 100 * ks / n : 0, ps, med
     }' "$table"
