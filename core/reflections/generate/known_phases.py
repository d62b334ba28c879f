#!/usr/bin/python3
"""Writes the fixtures of the known phases from a model:

  known_p212121.pdb    P 21 21 21 random structure (python3-cctbx), 12 atoms in the asymmetric
                       unit, B = 4.0, written as a PDB file by cctbx
  known_p212121.res    the same atoms as a SHELX result file (fractional coordinates, Uiso,
                       one atom with its site factor through free variable 2 = 1.0)
  known_p212121.hkl    its intensities to d >= 1.5 A, free format h k l I sigma(I)
  known_p212121.truth  cell, space group and content directives of the data
  known_refined.mtz    the refinement program's output as its stand-in gives it back: H K L F SIGF
                       PHIC_ALL FOM FC_ALL, gemmi's phases and amplitudes with FOM 0.8
  known_p212121.sf     python3-gemmi's structure factors of the PDB atoms in the data's cell (IT92):
                       h k l |F| phase (degrees) for every index of the sphere, equivalents included

Run with /usr/bin/python3 from this folder."""
import cmath
import math
import random
import gemmi
from cctbx import sgtbx, adptbx
from cctbx.development import random_structure
import scitbx.random

scitbx.random.set_random_seed(31)
random.seed(31)
xs = random_structure.xray_structure(
    space_group_info=sgtbx.space_group_info("P 21 21 21"), elements=["C"] * 8 + ["N"] * 2 + ["O"] * 2,
    volume_per_atom=18.0, min_distance=1.3, u_iso=adptbx.b_as_u(4.0), random_u_iso=False)
out = "../tests/fixtures/known_p212121"
with open(out + ".pdb", "w") as f:
    f.write(xs.as_pdb_file())
with open(out + ".res", "w") as f:
    uc0 = xs.unit_cell().parameters()
    f.write("TITL known phases test\nCELL 0.71073 %.4f %.4f %.4f %.3f %.3f %.3f\n" % uc0)
    f.write("ZERR 4 0.001 0.001 0.001 0 0 0\nLATT -1\nSYMM 0.5-X, -Y, 0.5+Z\nSYMM -X, 0.5+Y, 0.5-Z\n"
            "SYMM 0.5+X, 0.5-Y, -Z\nSFAC C N O\nUNIT 32 8 8\nL.S. 4\nFVAR 1.0 1.0\n")
    kinds = {"C": 1, "N": 2, "O": 3}
    for k, sc in enumerate(xs.scatterers()):
        x, y, z = sc.site
        sof = 21.0 if k == 0 else 11.0
        f.write("%-4s %d %10.6f %10.6f %10.6f %8.5f %8.5f\n" % (sc.label[:4], kinds[sc.element_symbol()], x, y, z, sof, sc.u_iso))
    f.write("HKLF 4\nEND\nQ1 1 0.1 0.2 0.3 11.0 0.05 1.2\n")
fc = xs.structure_factors(d_min=1.5, algorithm="direct").f_calc()
with open(out + ".hkl", "w") as f:
    for h, v in zip(fc.indices(), fc.intensities().data()):
        f.write("%d %d %d %.3f %.3f\n" % (h + (v, max(0.5, 0.02 * v + 1.0))))
uc = xs.unit_cell().parameters()
with open(out + ".truth", "w") as f:
    f.write("cell %.4f %.4f %.4f %.3f %.3f %.3f\n" % uc)
    f.write("spac p 21 21 21\ncont C 32 N 8 O 8\nfosq\nform free\n")

st = gemmi.read_structure(out + ".pdb")
st.setup_entities()
# The data's cell (the CRYST1 line keeps three decimals): the model's
# Cartesian coordinates go into the cell the program works in.
st.cell = gemmi.UnitCell(*uc)
st.setup_cell_images()
calc = gemmi.StructureFactorCalculatorX(st.cell)
ops = st.find_spacegroup().operations()
seen = set()
with open(out + ".sf", "w") as f:
    for h in fc.indices():
        for op in ops:
            for s in (1, -1):
                m = tuple(s * x for x in op.apply_to_hkl(list(h)))
                if m in seen:
                    continue
                seen.add(m)
                v = calc.calculate_sf_from_model(st[0], list(m))
                f.write("%d %d %d %.4f %.3f\n" % (m + (abs(v), math.degrees(cmath.phase(v)) % 360.0)))

# The output MTZ of the refinement program for the stand-in of the tests.
import numpy as np
rows = []
for h, v in zip(fc.indices(), fc.intensities().data()):
    f = calc.calculate_sf_from_model(st[0], list(h))
    rows.append([h[0], h[1], h[2], math.sqrt(v), 1.0, math.degrees(cmath.phase(f)) % 360.0, 0.8, abs(f)])
mtz = gemmi.Mtz(with_base=True)
mtz.spacegroup = gemmi.find_spacegroup_by_name("P 21 21 21")
mtz.set_cell_for_all(st.cell)
mtz.add_dataset("refined")
for label, kind in (("F", "F"), ("SIGF", "Q"), ("PHIC_ALL", "P"), ("FOM", "W"), ("FC_ALL", "F")):
    mtz.add_column(label, kind)
mtz.set_data(np.array(rows, dtype=np.float32))
mtz.write_to_file("../tests/fixtures/known_refined.mtz")
