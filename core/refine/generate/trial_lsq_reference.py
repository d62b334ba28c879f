#!/usr/bin/python3
"""Reference set of the trial least-squares tests (DiagonalLsqTest.cpp):
the non-hydrogen atoms of a published model with isotropic B = 8 pi^2 Ueq,
the merged observed amplitudes of its data to a resolution limit, cctbx's
IT1992 Gaussians of the cell content, |Fc| and phase (degrees) of every reflection, and R
of the model as cctbx computes
it (direct summation, k = sum Fc / sum Fo, R = sum |Fc - k Fo| / sum k Fo).

Usage: /usr/bin/python3 trial_lsq_reference.py SETDIR NAME DMIN OUT
e.g.   trial_lsq_reference.py /work/shared/data/small/sucrose sucrose 0.9 lsq_sucrose.txt"""
import math
import os
import sys

sys.path.insert(0, "/work/shared/tools")
import refcommon  # noqa: E402
from cctbx import adptbx, xray  # noqa: E402
from cctbx.array_family import flex  # noqa: E402
from cctbx.eltbx import xray_scattering  # noqa: E402

setdir, name, dmin, out = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
res = os.path.join(setdir, name + ".res")
xs = refcommon.load_structure(res)
cs = xs.crystal_symmetry()
fo = refcommon.load_fobs(os.path.join(setdir, name + ".hkl"), cs, dmin=dmin)
fo = fo.select(fo.data() > 0)

heavy = []
for sc in xs.scatterers():
    if sc.scattering_type in ("H", "D"):
        continue
    b = adptbx.u_as_b(sc.u_iso_or_equiv(xs.unit_cell()))
    heavy.append(xray.scatterer(label=sc.label, site=sc.site, b=b, occupancy=sc.occupancy,
                                scattering_type=sc.scattering_type))
model = xray.structure(crystal_symmetry=cs, scatterers=flex.xray_scatterer(heavy))
model.scattering_type_registry(table="it1992")
fcalc = fo.structure_factors_from_scatterers(model, algorithm="direct").f_calc()
fc = fcalc.amplitudes()
phases = fcalc.phases(deg=True).data()
k = flex.sum(fc.data()) / flex.sum(fo.data())
r = flex.sum(flex.abs(fc.data() - k * fo.data())) / flex.sum(k * fo.data())

# Cell content in increasing atomic number, counted over the whole cell.
counts = {}
for sc in xs.scatterers():
    counts[sc.scattering_type] = counts.get(sc.scattering_type, 0) + sc.occupancy * sc.multiplicity()
z_of = {"H": 1, "C": 6, "N": 7, "O": 8, "F": 9, "S": 16, "Cl": 17}
kinds = sorted(counts, key=lambda e: z_of[e])
with open(out, "w") as f:
    f.write("# %s: %s, d >= %.2f A; R of the model (cctbx direct, IT1992)\n" % (name, res.split("/")[-1], dmin))
    f.write("cell %s\n" % " ".join("%.5f" % v for v in cs.unit_cell().parameters()))
    f.write("symbol %s\n" % str(cs.space_group_info()).lower())
    f.write("reference_r %.6f\n" % r)
    f.write("species %d\n" % len(kinds))
    for e in kinds:
        g = xray_scattering.it1992(e).fetch()
        f.write("%s %d %d %s %s %.6f\n" % (e, z_of[e], round(counts[e]), " ".join("%.6f" % a for a in g.array_of_a()),
                                          " ".join("%.6f" % b for b in g.array_of_b()), g.c()))
    f.write("atoms %d\n" % len(heavy))
    for sc in heavy:
        f.write("%s %d %.6f %.6f %.6f %.4f %.4f\n" % (sc.label, kinds.index(sc.scattering_type) + 1, sc.site[0], sc.site[1],
                                                      sc.site[2], adptbx.u_as_b(sc.u_iso), sc.occupancy))
    f.write("reflections %d\n" % fo.size())
    for (h, kk, l), v, s2, c, p in zip(fo.indices(), fo.data(), fo.sin_theta_over_lambda_sq().data(), fc.data(), phases):
        f.write("%d %d %d %.3f %.6f %.4f %.2f\n" % (h, kk, l, v, s2, c, p))
print("R", r, "reflections", fo.size(), "atoms", len(heavy))
