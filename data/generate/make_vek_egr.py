#!/usr/bin/python3
"""Writes data/Vek.egr, the installation's list of extinction groups.

For every space-group setting of syminfo.lib ($SYMINFO, else Debian's
libccp4-data file /usr/share/ccp4/syminfo.lib) the setting's operators
(its 'symbol Hall', read by python3-cctbx) give
  * the crystal system of the determination (triclinic, monoclinic with
    its unique axis, orthorhombic, tetragonal, trigonal/hexagonal in
    hexagonal axes, cubic, rhombohedral axes for the ':R' settings),
  * the Laue class (cctbx's derived Laue group), and
  * the absence pattern: which index conditions of the 13 reflection
    classes of the determination (0 0 l, 0 k 0, h 0 0, 0 k l, h 0 l,
    h k 0, h k l, h h 0, h -h l, h h l, h h h, h k h, h k k) hold, tested
    with cctbx's is_sys_absent on every index triple with |h|, |k|, |l|
    up to 12; a condition holds when every reflection of its class that
    violates it is absent.
The extinction symbol follows from the pattern by the rules of each crystal
system below (lattice letter, then glide planes, then screw axes not
implied by them); its number is the one that the determination gives it
(core/reflections/SgDetGroupNumbers.inc, read here), 217 for the
triclinic symbol P 1.

File layout, one block per extinction group 1..217 in number order:
  header line   "<number> <line count>"
  "Laue Class" followed from column 11 by the Laue-class name
  space-group lines: the symbol in columns 1-16 (extended Hermann-Mauguin
  symbol of syminfo.lib without its origin-choice or axes suffix).
Order inside a block (the rule of the batch choice, which takes the first
space group of the block): Laue classes in the order 4/m, 4/m m m, -3,
-3 m 1, -3 1 m, 6/m, 6/m m m, m -3, m -3 m, 1 2/m 1, m m m, -1, 2/m 1 1,
1 1 2/m; within a Laue class the space-group types in the order of how often
they occur among published small-molecule structures (FREQUENT below: the
well-known head of that ranking, P 21/c, P -1, C 2/c, P 21 21 21, P 21 ...),
then the remaining centrosymmetric groups, then the others, each in
ascending space-group number and then in syminfo.lib order. The batch choice
therefore takes the type that is most often right for the extinction symbol
(P 21 rather than P 21/m for P 1 21 1, P -1 rather than P 1), unless the
N(z) distribution of the general reflections lies clearly on the other side
(centrosymmetric or not): then it takes the first group of the other kind.
A symbol already listed in the block is not repeated; the origin-shifted
settings that syminfo.lib lists without an extended Hermann-Mauguin symbol
are left out (their standard settings stand for them). Extinction groups
that no setting realises get a block with no lines. After block 217, which
ends the reader's input, a few "#" lines give the origin of the file.

Run from the repository root:  /usr/bin/python3 data/generate/make_vek_egr.py
"""
import os
import re
import sys

from cctbx import sgtbx

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SYMINFO = os.environ.get("SYMINFO", "/usr/share/ccp4/syminfo.lib")
NUMBERS = os.path.join(ROOT, "core", "reflections", "SgDetGroupNumbers.inc")
OUT = os.path.join(ROOT, "data", "Vek.egr")
BOX = 12

LAUE_NAMES = [" 4/m", " 4/m m m", " -3", " -3 m 1", " -3 1 m", " 6/m", " 6/m m m", " m -3", " m -3 m",
              " 1 2/m 1", " m m m", " -1", " 2/m 1 1", " 1 1 2/m"]
LAUE_OF_TEXT = {"4/m": 1, "4/m m m": 2, "-3": 3, "-3 m 1": 4, "-3 m": 4, "-3 1 m": 5, "6/m": 6, "6/m m m": 7,
                "m -3": 8, "m -3 m": 9, "1 2/m 1": 10, "m m m": 11, "-1": 12, "2/m 1 1": 13, "1 1 2/m": 14}


def div(n, x):
    return x % n == 0


# Conditions of the 13 classes (membership, then one test per condition).
def member(k, h, kk, l):
    return [None, h == 0 and kk == 0, h == 0 and l == 0, kk == 0 and l == 0, h == 0, kk == 0, l == 0, True,
            h == kk and l == 0, h == -kk, h == kk, h == kk == l, h == l, kk == l][k]


def obeys(k, j, h, kk, l):
    if k in (1, 2, 3):
        x = {1: l, 2: kk, 3: h}[k]
        return div({1: 2, 2: 4, 3: 3, 4: 6}[j], x)
    if k in (4, 5, 6):
        p, q = {4: (kk, l), 5: (h, l), 6: (h, kk)}[k]
        return [None, div(2, p), div(2, q), div(2, p) and div(2, q), div(2, p + q),
                div(2, p) and div(2, q) and div(4, p + q)][j]
    if k == 7:
        return [None, div(2, h + kk), div(2, kk + l), div(2, h + l), div(2, h + kk + l),
                div(2, h + kk) and div(2, kk + l) and div(2, h + l), div(3, -h + kk + l), div(3, h - kk + l),
                div(3, h - kk)][j]
    if k in (8, 11):
        return div(2, h)
    if k == 9:
        return [None, div(2, l), div(3, h + l), div(2, l) and div(3, h + l), div(3, -h + l),
                div(2, l) and div(3, -h + l)][j]
    a, b = {10: (h, l), 12: (h, kk), 13: (kk, h)}[k]
    if j == 4:
        return div(2, h + kk) if k == 13 else div(2, a + b)
    if j == 5:
        return (div(2, h) and div(2, kk)) if k == 13 else (div(2, a) and div(2, b))
    return [None, div(2, b), div(2, b) and div(4, 2 * a + b), div(3, b)][j]


NCOND = {1: 4, 2: 2, 3: 2, 4: 5, 5: 5, 6: 5, 7: 8, 8: 1, 9: 5, 10: 5, 11: 1, 12: 5, 13: 5}


def pattern(group):
    """Set of (class, condition) that hold."""
    holds = set()
    for k in range(1, 14):
        for j in range(1, NCOND[k] + 1):
            seen = False
            ok = True
            for h in range(-BOX, BOX + 1):
                for kk in range(-BOX, BOX + 1):
                    for l in range(-BOX, BOX + 1):
                        if (h, kk, l) == (0, 0, 0) or not member(k, h, kk, l) or obeys(k, j, h, kk, l):
                            continue
                        seen = True
                        if not group.is_sys_absent((h, kk, l)):
                            ok = False
                            break
                    if not ok:
                        break
                if not ok:
                    break
            if seen and ok:
                holds.add((k, j))
    return holds


def unique_axis(group):
    for op in group.smx():
        r = op.r().as_double()
        if list(r) == [1, 0, 0, 0, 1, 0, 0, 0, 1]:
            continue
        diag = (r[0], r[4], r[8])
        if diag.count(1) == 1 or diag.count(-1) == 1:
            # the odd-signed diagonal element marks the axis
            plus = [i for i, d in enumerate(diag) if d == (1 if diag.count(1) == 1 else -1)]
            return "abc"[plus[0]]
    return "b"


def monoclinic(H, axis):
    zone = {"a": 4, "b": 5, "c": 6}[axis]
    screw = {"a": 3, "b": 2, "c": 1}[axis]
    if (7, 4) in H and not (7, 1) in H:
        lat = "I"
    elif (7, 1) in H and (7, 2) in H:
        lat = "F"
    elif (7, 1) in H:
        lat = "C"
    elif (7, 2) in H:
        lat = "A"
    elif (7, 3) in H:
        lat = "B"
    else:
        lat = "P"
    pos = {"a": 0, "b": 1, "c": 2}[axis]
    if lat == "P":
        g1 = {"a": "b", "b": "a", "c": "a"}[axis]
        g2 = {"a": "c", "b": "c", "c": "b"}[axis]
        if (zone, 4) in H and not (zone, 1) in H:
            glide = "n"
        elif (zone, 1) in H:
            glide = g1
        elif (zone, 2) in H:
            glide = g2
        else:
            glide = None
        s = (screw, 1) in H
        if glide and s:
            mid = "21/" + glide
        elif glide:
            mid = glide
        elif s:
            mid = "21"
        else:
            mid = "_"
    else:
        letters = {("a", "C"): "n", ("a", "B"): "b", ("a", "I"): "c", ("b", "C"): "c", ("b", "A"): "n",
                   ("b", "I"): "a", ("c", "B"): "n", ("c", "A"): "a", ("c", "I"): "b"}
        mid = letters[(axis, lat)] if (zone, 3) in H else "_"
    parts = ["1", "1", "1"]
    parts[pos] = mid
    return lat + " " + " ".join(parts)


def orthorhombic(H):
    if (7, 5) in H:
        lat = "F"
    elif (7, 4) in H:
        lat = "I"
    elif (7, 1) in H:
        lat = "C"
    elif (7, 3) in H:
        lat = "B"
    elif (7, 2) in H:
        lat = "A"
    else:
        lat = "P"
    p = ["_", "_", "_"]
    if lat == "P":
        planes = [(4, {1: "b", 2: "c"}), (5, {1: "a", 2: "c"}), (6, {1: "a", 2: "b"})]
        for i, (z, names) in enumerate(planes):
            if (z, 4) in H and not (z, 1) in H and not (z, 2) in H:
                p[i] = "n"
            elif (z, 1) in H:
                p[i] = names[1]
            elif (z, 2) in H:
                p[i] = names[2]
        if p == ["_", "_", "_"]:
            for i, ax in enumerate((3, 2, 1)):
                if (ax, 1) in H:
                    p[i] = "21"
    elif lat in "CBA":
        extra = {"C": ["c", "c", "(ab)"], "B": ["b", "(ac)", "b"], "A": ["(bc)", "a", "a"]}[lat]
        for i, z in enumerate((4, 5, 6)):
            if (z, 3) in H:
                p[i] = extra[i]
        if p == ["_", "_", "_"]:
            free = {"C": (2, 1), "B": (1, 2), "A": (0, 3)}[lat]
            if (free[1], 1) in H:
                p[free[0]] = "21"
    elif lat == "I":
        on = [z for z in (4, 5, 6) if (z, 3) in H]
        table = {(): "_ _ _", (4,): "(bc) _ _", (5,): "_ (ac) _", (6,): "_ _ (ab)", (5, 6): "_ c b",
                 (4, 6): "c _ a", (4, 5): "b a _", (4, 5, 6): "b c a"}
        return "I " + table[tuple(on)]
    else:
        for i, z in enumerate((4, 5, 6)):
            if (z, 5) in H:
                p[i] = "d"
    return lat + " " + " ".join(p)


# Tetragonal symbols: lattice, 00l axis, 0k0 axis, hk0 plane, 0kl plane,
# hh0 condition, hhl plane, and the Laue classes (1 4/m, 2 4/m m m) that
# admit the symbol.
TETRA_ROWS = [
    ("P _ _ _", "P", "-", 0, "-", "-", 0, "-", (1, 2)), ("P _ 21 _", "P", "-", 1, "-", "-", 0, "-", (2,)),
    ("P 42 _ _", "P", "42", 0, "-", "-", 0, "-", (1, 2)), ("P 42 21 _", "P", "42", 1, "-", "-", 0, "-", (2,)),
    ("P 41 _ _", "P", "41", 0, "-", "-", 0, "-", (1, 2)), ("P 41 21 _", "P", "41", 1, "-", "-", 0, "-", (2,)),
    ("P _ _ c", "P", "42", 0, "-", "-", 0, "c", (2,)), ("P _ 21 c", "P", "42", 1, "-", "-", 0, "c", (2,)),
    ("P _ b _", "P", "-", 1, "-", "b", 0, "-", (2,)), ("P _ b c", "P", "42", 1, "-", "b", 0, "c", (2,)),
    ("P _ c _", "P", "42", 0, "-", "c", 0, "-", (2,)), ("P _ c c", "P", "42", 0, "-", "c", 0, "c", (2,)),
    ("P _ n _", "P", "42", 1, "-", "n", 0, "-", (2,)), ("P _ n c", "P", "42", 1, "-", "n", 0, "c", (2,)),
    ("P n _ _", "P", "-", 1, "n", "-", 0, "-", (1, 2)), ("P 42/n _ _", "P", "42", 1, "n", "-", 0, "-", (1,)),
    ("P n _ c", "P", "42", 1, "n", "-", 0, "c", (2,)), ("P n b _", "P", "-", 1, "n", "b", 0, "-", (2,)),
    ("P n b c", "P", "42", 1, "n", "b", 0, "c", (2,)), ("P n c _", "P", "42", 1, "n", "c", 0, "-", (2,)),
    ("P n c c", "P", "42", 1, "n", "c", 0, "c", (2,)), ("P n n _", "P", "42", 1, "n", "n", 0, "-", (2,)),
    ("P n n c", "P", "42", 1, "n", "n", 0, "c", (2,)), ("I _ _ _", "I", "42", 1, "n", "n", 0, "c", (1, 2)),
    ("I 41 _ _", "I", "41", 1, "n", "n", 0, "c", (1, 2)), ("I _ _ d", "I", "41", 1, "n", "n", 1, "d", (2,)),
    ("I _ c _", "I", "42", 1, "n", "e", 0, "c", (2,)), ("I _ c d", "I", "41", 1, "n", "e", 1, "d", (2,)),
    ("I 41/a _ _", "I", "41", 1, "e", "n", 0, "c", (1,)), ("I a _ d", "I", "41", 1, "e", "n", 1, "d", (2,)),
    ("I a c d", "I", "41", 1, "e", "e", 1, "d", (2,)),
]


def tetragonal(H, laue):
    """The most specific symbol whose conditions all hold."""
    best, size = None, -1
    for name, lat, ax, k21, hk0, kl0, hh0, hhl, classes in TETRA_ROWS:
        if laue not in classes:
            continue
        need = set()
        if lat == "I":
            need.add((7, 4))
        need |= {"-": set(), "42": {(1, 1)}, "41": {(1, 1), (1, 2)}}[ax]
        if k21:
            need.add((2, 1))
        need |= {"-": set(), "n": {(6, 4)}, "e": {(6, 1), (6, 2), (6, 3), (6, 4)}}[hk0]
        need |= {"-": set(), "b": {(4, 1)}, "c": {(4, 2)}, "n": {(4, 4)},
                 "e": {(4, 1), (4, 2), (4, 3), (4, 4)}}[kl0]
        if hh0:
            need.add((8, 1))
        need |= {"-": set(), "c": {(10, 1)}, "d": {(10, 1), (10, 2)}}[hhl]
        if need <= H and len(need) > size:
            best, size = name, len(need)
    return best or "?"


def hexagonal(H, laue):
    if (7, 6) in H:
        return "R (obv) _ c" if (9, 3) in H else "R (obv) _ _"
    if (7, 7) in H:
        return "R (rev) _ c" if (9, 5) in H else "R (rev) _ _"
    c9, c10 = (9, 1) in H, (10, 1) in H
    if c9 and c10:
        return "P _ c c"
    if c9:
        return "P _ c _"
    if c10:
        return "P _ _ c"
    if (1, 4) in H:
        return "P 61 _ _"
    if (1, 3) in H:
        return "P 31 _ _" if laue in (3, 4, 5) else "P 62 _ _"
    if (1, 1) in H:
        return "P 63 _ _"
    return "P _ _ _"


def cubic(H, laue):
    if (7, 5) in H:
        if (4, 5) in H:
            return "F d _ c" if (10, 5) in H else "F d _ _"
        if (10, 5) in H:
            return "F _ _ c"
        return "F 41 _ _" if (1, 2) in H else "F _ _ _"
    if (7, 4) in H:
        if (4, 3) in H:
            return "I a _ d" if (10, 2) in H else "I a _ _"
        if (10, 2) in H:
            return "I _ _ d"
        return "I 41 _ _" if (1, 2) in H else "I _ _ _"
    if (4, 4) in H:
        return "P n _ n" if (10, 1) in H else "P n _ _"
    if (4, 1) in H:
        return "P a _ _"
    if (10, 1) in H:
        return "P _ _ n"
    if (1, 2) in H:
        return "P 41 _ _"
    if (1, 1) in H:
        return "P 21 _ _" if laue == 8 else "P 42 _ _"
    return "P _ _ _"


def read_numbers():
    numbers = {}
    for line in open(NUMBERS):
        m = re.match(r"\s*\{(\d+), (\d+), (\d+), (\d+)\}, // (.*)$", line)
        if m:
            numbers[(int(m.group(1)), " ".join(m.group(5).split()))] = int(m.group(4))
    return numbers


def read_syminfo():
    out = []
    block = {}
    for line in open(SYMINFO):
        line = line.strip()
        if line.startswith("begin_spacegroup"):
            block = {}
        elif line.startswith("number"):
            block["number"] = int(line.split()[1])
        elif line.startswith("symbol Hall"):
            block["hall"] = line.split("'")[1]
        elif line.startswith("symbol xHM"):
            block["xhm"] = line.split("'")[1]
        elif line.startswith("end_spacegroup"):
            out.append(block)
    return out


# Space-group numbers, most frequent first, among published small-molecule
# structures (the head of the ranking tabulated in surveys of the structure
# databases; only the order matters here).
FREQUENT = [14, 2, 15, 19, 4, 61, 33, 62, 1, 60, 9, 5, 29, 18, 13, 12, 56, 43,
            88, 148, 92, 7, 11, 96, 52, 167, 3, 57, 20, 64, 40, 41, 45, 6, 31,
            36, 146, 76, 114, 78, 122, 63, 86, 85, 160, 161, 169, 170, 144, 145]


def frequency_rank(number):
    return FREQUENT.index(number) if number in FREQUENT else len(FREQUENT)


def main():
    numbers = read_numbers()
    blocks = {g: [] for g in range(1, 218)}
    for order, s in enumerate(read_syminfo()):
        xhm = s["xhm"].strip()
        if not xhm:
            continue  # origin-shifted settings without a Hermann-Mauguin symbol
        group = sgtbx.space_group(s["hall"])
        rhomb_axes = xhm.endswith(":R")
        symbol = re.sub(r"\s*:.*$", "", xhm)
        laue_text = sgtbx.space_group_info(group=group.build_derived_laue_group()).type().lookup_symbol()
        laue_text = re.sub(r"\s*:.*$", "", laue_text)[2:]
        laue = LAUE_OF_TEXT[laue_text]
        system = group.crystal_system()
        H = pattern(group)
        if system == "Triclinic":
            code, ext = 9, "P 1"
        elif system == "Monoclinic":
            axis = unique_axis(group)
            code, ext = {"a": 1, "b": 2, "c": 3}[axis], monoclinic(H, axis)
        elif system == "Orthorhombic":
            code, ext = 4, orthorhombic(H)
        elif system == "Tetragonal":
            code, ext = 5, tetragonal(H, laue)
        elif system in ("Trigonal", "Hexagonal") and rhomb_axes:
            code, ext = 8, "R _ c" if (10, 1) in H else "R _ _"
        elif system in ("Trigonal", "Hexagonal"):
            code, ext = 6, hexagonal(H, laue)
        else:
            code, ext = 7, cubic(H, laue)
        number = 217 if code == 9 else numbers.get((code, ext))
        if number is None:
            sys.exit("no extinction group for %s (%s, system %d, pattern %s)" % (xhm, ext, code, sorted(H)))
        blocks[number].append((laue, frequency_rank(s["number"]), 0 if group.is_centric() else 1,
                               s["number"], order, symbol))
    with open(OUT, "w") as f:
        for g in range(1, 218):
            lines = []
            last_laue = None
            seen = set()
            for laue, rank, acentric, num, order, symbol in sorted(blocks[g]):
                if symbol in seen:
                    continue
                seen.add(symbol)
                if laue != last_laue:
                    lines.append("Laue Class" + LAUE_NAMES[laue - 1])
                    last_laue = laue
                lines.append(symbol)
            f.write("%d %d\n" % (g, len(lines)))
            for line in lines:
                f.write(line + "\n")
        # The reader stops after block 217: the origin of the file follows it.
        f.write("# Vek.egr: extinction groups of the space-group determination and their space groups.\n")
        f.write("# Written by data/generate/make_vek_egr.py from syminfo.lib (CCP4 symmetry library,\n")
        f.write("# Debian package libccp4-data): absence patterns and Laue classes of every setting\n")
        f.write("# computed with python3-cctbx (sgtbx is_sys_absent, derived Laue group).\n")
        f.write("# Block order: Laue classes as listed by the determination; within a class the\n")
        f.write("# most frequent space-group types of published small-molecule structures first,\n")
        f.write("# then centrosymmetric groups, then ascending number; the batch choice takes the first,\n")
        f.write("# or the first of the other kind when the N(z) statistics clearly call for it.\n")


if __name__ == "__main__":
    main()
