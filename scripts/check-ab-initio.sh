#!/bin/sh
# Runs the tangent-formula solve (sdm, known phases from the published
# model) on small-molecule sets of the shared reference data, headless, and
# prints per set the reflections phased, the trial ranked first by the
# combined figure of merit with its mean phase error, and the lowest error
# of any trial.
# Usage: scripts/check-ab-initio.sh [TRIALS] [DATADIR] [SET...]
# With ROUTE=default the phase section is left empty, so the run takes the
# route the program chooses itself (TRIALS is then not used), and the line
# names the best kept trial's coordinate file in build/ab-initio/SET.
set -eu
cd "$(dirname "$0")/.."
[ -x build/bin/korvan ] || sh scripts/build.sh
top=$PWD
trials=${1:-100}
data=${2:-/work/shared/data/small}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
sets=${*:-co110 sucrose thpp ca_tartrate}
work=$top/build/ab-initio
mkdir -p "$work"
for s in $sets; do
    res=$data/$s/$s.res
    [ -f "$res" ] || res=$data/$s/$s.ins
    d=$work/$s
    rm -rf "$d" && mkdir -p "$d"
    cp "$data/$s/$s.hkl" "$d/"
    cp "$res" "$d/$s.res"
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
        echo "know $s.res"
        echo "%phase"
        if [ "${ROUTE:-sdm}" != default ]; then
            echo "sdm $trials"
            [ "${NNODS:-1}" = 1 ] && echo "nnods"
        fi
        echo "%end"
    } > "$d/$s.vek"
    (cd "$d" && HOME=$d VEKDATA=$top/build/data "$top/build/bin/korvan" "$s.vek" "$s.out" </dev/null >/dev/null 2>&1) || true
    if [ "${ROUTE:-sdm}" = default ]; then
        # The route's own choice: the best kept trial's coordinate file and
        # its R, to check with the published model.
        model=$(awk '/Results of the best/ { getline; getline; getline; print $2, $3, $4; exit }' "$d/$s.out")
        printf '%-14s best trial, R%%, file: %s\n' "$s" "${model:-none}"
        continue
    fi
    n=$(grep -m1 'Number of refl. to phase' "$d/$s.out" | awk '{print $NF}')
    first=$(awk '/Set  \(Trial\)/ { getline; getline; print $3, "MPE", $9; exit }' "$d/$s.out" | tr -d ')')
    best=$(grep 'Trial #.*Mean Phase Error' "$d/$s.out" | awk '{print $8}' | sort -n | head -1)
    printf '%-14s phased %5s   first by cFom: trial %-12s   lowest MPE %s\n' "$s" "${n:-?}" "${first:-?}" "${best:-?}"
done
