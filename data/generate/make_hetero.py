#!/usr/bin/python3
"""Writes data/hetero.txt, the hetero-group table: one line per group, the
group code right-justified in columns 1-3, then its formula as element and
count pairs ("C 10 H 14 N 5 O 7 P 1"), the form the cell-content reader
takes. One-letter nucleotide codes stand as two blanks and the letter.

Origin: the formulas are those of the wwPDB Chemical Component Dictionary
entries of the same codes (the nucleotides as the 5'-monophosphates A, C,
G, U and, for T, the deoxy DT). Each formula is checked here against the
molecular weight and hydrogen count that gemmi tabulates for the code
(gemmi.find_tabulated_residue, Debian's python3-gemmi), with gemmi's
element masses; the script stops on any disagreement.

Run from the repository root:  /usr/bin/python3 data/generate/make_hetero.py
"""
import os
import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)

# code, gemmi code to check against, formula
GROUPS = [
    ("A", "A", "C10 H14 N5 O7 P1"),
    ("C", "C", "C9 H14 N3 O8 P1"),
    ("G", "G", "C10 H14 N5 O8 P1"),
    ("U", "U", "C9 H13 N2 O9 P1"),
    ("T", "DT", "C10 H15 N2 O8 P1"),
    ("ATP", "ATP", "C10 H16 N5 O13 P3"),
    ("ADP", "ADP", "C10 H15 N5 O10 P2"),
    ("NAD", "NAD", "C21 H27 N7 O14 P2"),
    ("NAP", "NAP", "C21 H28 N7 O17 P3"),
    ("FAD", "FAD", "C27 H33 N9 O15 P2"),
    ("FMN", "FMN", "C17 H21 N4 O9 P1"),
    ("HEM", "HEM", "C34 H32 Fe1 N4 O4"),
    ("SO4", "SO4", "O4 S1"),
    ("PO4", "PO4", "O4 P1"),
    ("GOL", "GOL", "C3 H8 O3"),
    ("EDO", "EDO", "C2 H6 O2"),
    ("ACT", "ACT", "C2 H3 O2"),
    ("PEG", "PEG", "C4 H10 O3"),
    ("MPD", "MPD", "C6 H14 O2"),
    ("HOH", "HOH", "H2 O1"),
    ("MG", "MG", "Mg1"),
    ("ZN", "ZN", "Zn1"),
    ("CA", "CA", "Ca1"),
    ("NA", "NA", "Na1"),
    ("K", "K", "K1"),
    ("CL", "CL", "Cl1"),
    ("MN", "MN", "Mn1"),
    ("FE", "FE", "Fe1"),
    ("CU", "CU", "Cu1"),
    ("CO", "CO", "Co1"),
    ("NI", "NI", "Ni1"),
    ("CD", "CD", "Cd1"),
    ("IOD", "IOD", "I1"),
    ("BR", "BR", "Br1"),
]


def pairs(formula):
    out = []
    for word in formula.split():
        i = len(word.rstrip("0123456789"))
        out.append((word[:i], int(word[i:])))
    return out


def check(code, ref, formula):
    info = gemmi.find_tabulated_residue(ref)
    assert info is not None and info.found(), ref
    p = pairs(formula)
    weight = sum(gemmi.Element(s).weight * n for s, n in p)
    hydrogens = sum(n for s, n in p if s == "H")
    assert abs(weight - info.weight) < 0.02, (code, weight, info.weight)
    assert hydrogens == info.hydrogen_count, (code, hydrogens, info.hydrogen_count)


def main():
    lines = ["# Korvan hetero groups: columns 1-3 the group code, then its formula",
             "# formulas of the wwPDB Chemical Component Dictionary, checked against"
             " gemmi's tabulated weights (data/generate/make_hetero.py)"]
    for code, ref, formula in GROUPS:
        check(code, ref, formula)
        text = " ".join("%s %d" % sp for sp in pairs(formula))
        lines.append("%3s %s" % (code, text))
    with open(os.path.join(DATA, "hetero.txt"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
