#!/usr/bin/python3
"""Writes tests/fixtures/p21_amplitudes.mtz with python3-gemmi: the P 1 21 1
random structure of random_structures.py (its .truth cell) as unique
amplitudes F = sqrt(I) with SIGF, a FreeR_flag column and one row whose F is
missing; and tests/fixtures/p21_amplitudes.txt with h k l F SIGF of every
row for the comparison.  Run with /usr/bin/python3 from this folder after
random_structures.py."""
import math
import gemmi
import numpy as np

truth = open("../tests/fixtures/p21_redundant.truth").read().split("\n")
cell = [float(x) for x in truth[0].split()[1:7]]
rows = {}
for line in open("../tests/fixtures/p21_redundant.hkl"):
    h, k, l = int(line[0:4]), int(line[4:8]), int(line[8:12])
    if (h, k, l) == (0, 0, 0):
        break
    if k % 2 == 1 and h == 0 and l == 0:
        continue
    i = float(line[12:20])
    key = (abs(h), k if h != 0 else abs(k), l if h > 0 else -l) if False else (h, k, l)
    rows.setdefault(key, i)
mtz = gemmi.Mtz(with_base=True)
mtz.spacegroup = gemmi.SpaceGroup("P 1 21 1")
mtz.set_cell_for_all(gemmi.UnitCell(*cell))
mtz.add_dataset("native")
mtz.add_column("F", "F")
mtz.add_column("SIGF", "Q")
mtz.add_column("FreeR_flag", "I")
data = []
for n, ((h, k, l), i) in enumerate(sorted(rows.items())[:400]):
    f = math.sqrt(max(i, 0.0))
    data.append([h, k, l, f if n != 7 else float("nan"), 0.05 * f + 0.5, n % 20])
mtz.set_data(np.array(data, dtype=np.float32))
mtz.write_to_file("../tests/fixtures/p21_amplitudes.mtz")
with open("../tests/fixtures/p21_amplitudes.txt", "w") as out:
    for r in data:
        out.write("%d %d %d %s %.4f\n" % (r[0], r[1], r[2], "nan" if math.isnan(r[3]) else "%.4f" % r[3], r[4]))
