#!/usr/bin/python3
"""Writes tests/fixtures/symmetry_reference.txt: for every space-group type
(standard setting of python3-cctbx) and a fixed set of indices, the
statistical weight epsilon, the multiplicity with Friedel mates counted
once, the systematic-absence flag and the centric flag, all computed by
cctbx.  Run with /usr/bin/python3 from this folder."""
from cctbx import sgtbx

indices = [(1, 2, 3), (0, 0, 1), (0, 0, 2), (0, 0, 3), (0, 0, 4), (0, 0, 6), (0, 1, 0), (0, 2, 0), (0, 4, 0),
           (1, 0, 0), (2, 0, 0), (4, 0, 0), (1, 1, 0), (2, 2, 0), (1, 0, 1), (2, 0, 2), (0, 1, 1), (0, 2, 2),
           (1, 1, 1), (2, 2, 2), (1, 1, 2), (2, 1, 1), (1, 2, 1), (1, -1, 0), (2, -1, 0), (1, 2, 0), (2, 1, 0),
           (1, 0, 2), (2, 0, 1), (0, 1, 2), (0, 2, 1), (3, 0, 0), (0, 3, 0), (3, 1, 0), (1, -2, 3), (-1, 2, 3),
           (2, -3, 1), (4, 2, 0), (3, 3, 3), (1, 1, 3), (2, 2, 4), (5, 3, 1), (0, 3, 3), (3, 0, 3), (6, 0, 0)]
lines = []
for number in range(1, 231):
    info = sgtbx.space_group_info(number)
    sym = info.type().lookup_symbol()
    sym = sym.split(":")[0].strip().lower()
    g = info.group()
    lines.append("group %d %s" % (number, sym))
    for h in indices:
        eps = g.epsilon(h)
        mult = g.multiplicity(h, False)
        mult1 = mult // 2 if h != (0, 0, 0) else 1
        lines.append("%d %d %d %d %d %d %d" % (h + (eps, mult1, 1 if g.is_sys_absent(h) else 0,
                                                  1 if g.is_centric(h) else 0)))
open("../tests/fixtures/symmetry_reference.txt", "w").write("\n".join(lines) + "\n")
