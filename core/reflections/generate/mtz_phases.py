#!/usr/bin/python3
"""Writes tests/fixtures/p21_phases.mtz and p21_refined.mtz (python3-gemmi) and
p21_phases.txt: calculated structure factors of a P 1 21 1 random
structure (python3-cctbx) written in another asymmetric unit (each
reflection as one of its symmetry mates or Friedel mates, with that
mate's own phase), columns H K L F SIGF PHIC FOM FC; one row has a missing
FC.  The text file gives, per row, the representative the program stores
(the standard-half equivalent with the largest packed key), the phase of
that representative in degrees from cctbx, the weight and FC.  Run with
/usr/bin/python3 from this folder."""
import math
import random
import numpy as np
import gemmi
from cctbx import sgtbx, adptbx, miller
from cctbx.array_family import flex
from cctbx.development import random_structure
import scitbx.random

scitbx.random.set_random_seed(21)
random.seed(21)
xs = random_structure.xray_structure(space_group_info=sgtbx.space_group_info("P 1 21 1"),
                                     elements=["C"] * 12, volume_per_atom=18.0, min_distance=1.3,
                                     u_iso=adptbx.b_as_u(3.0), random_u_iso=False)
fc = xs.structure_factors(d_min=2.0, algorithm="direct").f_calc()
g = xs.space_group()


def rep(h):
    best = None
    for op in g.all_ops():
        r = op.r().as_double()
        e = [int(round(sum(h[a] * r[3 * a + c] for a in range(3)))) for c in range(3)]
        for s in (1, -1):
            q = tuple(s * x for x in e)
            first = next((x for x in q if x != 0), 0)
            if first < 0:
                continue
            key = (q[0] + 512) * 1025 * 1025 + (q[1] + 512) * 1025 + (q[2] + 512)
            if best is None or key > best[0]:
                best = (key, q)
    return best[1]


rows, expected = [], []
for n, (h, f) in enumerate(zip(fc.indices(), fc.data())):
    r = rep(h)
    # a mate in another unit: (-h, k, -l) or the Friedel mate of it
    mate = (-h[0], h[1], -h[2]) if n % 2 == 0 else (h[0], -h[1], h[2])
    ms = miller.set(xs.crystal_symmetry(), flex.miller_index([mate, r]), anomalous_flag=True)
    calc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
    phi_mate = math.degrees(math.atan2(calc[0].imag, calc[0].real)) % 360
    phi_rep = math.degrees(math.atan2(calc[1].imag, calc[1].real)) % 360
    amp = abs(calc[0])
    fc_value = float("nan") if n == 5 else amp
    rows.append([mate[0], mate[1], mate[2], amp, 1.0, phi_mate, 0.8, fc_value])
    expected.append((r, phi_rep, amp, n == 5))
    if len(rows) == 120:
        break
mtz = gemmi.Mtz(with_base=True)
mtz.spacegroup = gemmi.SpaceGroup("P 1 21 1")
mtz.set_cell_for_all(gemmi.UnitCell(*xs.unit_cell().parameters()))
mtz.add_dataset("calc")
for label, t in (("F", "F"), ("SIGF", "Q"), ("PHIC", "P"), ("FOM", "W"), ("FC", "F")):
    mtz.add_column(label, t)
mtz.set_data(np.array(rows, dtype=np.float32))
mtz.write_to_file("../tests/fixtures/p21_phases.mtz")
with open("../tests/fixtures/p21_phases.txt", "w") as out:
    out.write("cell %.4f %.4f %.4f %.3f %.3f %.3f\n" % xs.unit_cell().parameters())
    for (r, phi, amp, missing) in expected:
        out.write("%d %d %d %.2f %.4f %d\n" % (r + (phi, amp, 1 if missing else 0)))

# The same rows with the labels of a refinement program's output MTZ file,
# for the stand-in of the refinement exchange.
mtz2 = gemmi.Mtz(with_base=True)
mtz2.spacegroup = gemmi.SpaceGroup("P 1 21 1")
mtz2.set_cell_for_all(gemmi.UnitCell(*xs.unit_cell().parameters()))
mtz2.add_dataset("refined")
for label, t in (("F", "F"), ("SIGF", "Q"), ("PHIC_ALL", "P"), ("FOM", "W"), ("FC_ALL", "F")):
    mtz2.add_column(label, t)
mtz2.set_data(np.array(rows, dtype=np.float32))
mtz2.write_to_file("../tests/fixtures/p21_refined.mtz")
