#!/usr/bin/python3
"""Writes the e.s.d. reference of the refinement tests (SfEngineTest.cpp,
EsdsAgreeWithSmtbxUnitWeights):

  esd_thpp.txt      thpp (P 1 21/n 1) from ../../../../shared/data/small/thpp/thpp.res, in the
                    format of sf_reference.py, with the model as smtbx refined it and, in place
                    of |Fc| and the phase, sqrt(Fo^2) and 0 of synthetic data to d = 0.8 A
  esd_thpp_ref.txt  the goodness of fit, then per refined parameter: atom (from 0), column (0-2 x y z, 4-9 b11 b12 b13
                    b22 b23 b33, cross terms doubled) and its e.s.d. from smtbx

The data: Fo^2 = |Fc|^2 of the published model (IT1992 factors, no dispersion) plus
Gaussian noise of sigma 0.02 Fo^2 + 1 (seeded), negative values set to 0. smtbx
refines every coordinate and displacement term of the atoms other than hydrogen
(hydrogen atoms and every occupancy fixed) against them with unit weights on Fo^2 (five Gauss-Newton
cycles from the published model); the e.s.d.s are the square roots of the diagonal of
the inverse normal matrix times the goodness of fit squared.

Run with /usr/bin/python3 from this folder."""
import math
import os
import random

from cctbx import adptbx, miller, xray
from cctbx.array_family import flex
from scitbx.lstbx import normal_eqns_solving
from smtbx import utils
from smtbx.refinement import constraints, least_squares

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "..", "shared", "data", "small")
if not os.path.isdir(DATA):
    DATA = "/work/shared/data/small"
OUT = os.path.join(HERE, "..", "tests", "fixtures")

xs = xray.structure.from_shelx(filename=os.path.join(DATA, "thpp", "thpp.res"), strictly_shelxl=False)
xs.scattering_type_registry(table="it1992")
ms = miller.build_set(xs.crystal_symmetry(), anomalous_flag=False, d_min=0.8)
ms = ms.select(ms.sys_absent_flags().data() == False)
i_calc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().as_intensity_array()
rnd = random.Random(7)
sig = flex.double([0.02 * v + 1.0 for v in i_calc.data()])
obs = flex.double([max(0.0, v + s * rnd.gauss(0, 1)) for v, s in zip(i_calc.data(), sig)])
fo2 = miller.array(ms, data=obs, sigmas=sig).set_observation_type_xray_intensity()

for sc in xs.scatterers():
    free = sc.scattering_type != "H"
    sc.flags.set_grad_site(free)
    sc.flags.set_grad_occupancy(False)
    if sc.flags.use_u_aniso():
        sc.flags.set_grad_u_aniso(free)
    else:
        sc.flags.set_grad_u_iso(free)
reparam = constraints.reparametrisation(structure=xs, constraints=[], connectivity_table=utils.connectivity_table(xs))
ls = least_squares.crystallographic_ls(fo2.as_xray_observations(), reparam, weighting_scheme=least_squares.unit_weighting())
normal_eqns_solving.naive_iterations(ls, n_max_iterations=5, gradient_threshold=1e-10, step_threshold=1e-10)
cov = ls.covariance_matrix_and_annotations()

uc = xs.unit_cell()
types = sorted(set(sc.scattering_type for sc in xs.scatterers()))
reg = xs.scattering_type_registry()
with open(os.path.join(OUT, "esd_thpp.txt"), "w") as o:
    o.write("cell " + " ".join("%.5f" % v for v in uc.parameters()) + "\n")
    ops = xs.space_group().all_ops()
    o.write("ops %d\n" % len(ops))
    for op in ops:
        o.write(" ".join("%d" % v for v in op.r().as_double()) + " " + " ".join("%.6f" % v for v in op.t().as_double()) + "\n")
    o.write("species %d\n" % len(types))
    for t in types:
        g = reg.gaussian(t)
        a = list(g.array_of_a()) + [0.0] * (4 - len(g.array_of_a()))
        b = list(g.array_of_b()) + [0.0] * (4 - len(g.array_of_b()))
        o.write("%s %s %s %.6f 0 0\n" % (t, " ".join("%.6f" % v for v in a), " ".join("%.6f" % v for v in b), g.c()))
    o.write("atoms %d\n" % xs.scatterers().size())
    for sc in xs.scatterers():
        kind = 1 if sc.flags.use_u_aniso() else 2
        x, y, z = sc.site
        if kind == 1:
            beta = adptbx.u_star_as_beta(sc.u_star)
            b = (beta[0], 2 * beta[3], 2 * beta[4], beta[1], 2 * beta[5], beta[2])
            biso = adptbx.u_as_b(adptbx.u_star_as_u_iso(uc, sc.u_star))
        else:
            b = (0,) * 6
            biso = adptbx.u_as_b(sc.u_iso)
        o.write("%s %d %.9f %.9f %.9f %.9f %d %.8f %s\n" % (sc.label, types.index(sc.scattering_type), x, y, z,
                                                            sc.occupancy, kind, biso, " ".join("%.12f" % v for v in b)))
    o.write("refl %d\n" % ms.size())
    for h, v, s2 in zip(ms.indices(), obs, ms.sin_theta_over_lambda_sq().data()):
        o.write("%d %d %d %.10f %.6f 0\n" % (h[0], h[1], h[2], s2, math.sqrt(v)))

# u_star esds as beta esds: beta_ii = 2 pi^2 u*_ii, the doubled cross terms 4 pi^2 u*_ij.
labels = [sc.label for sc in xs.scatterers()]
columns = {"x": (0, 1), "y": (1, 1), "z": (2, 1), "u11": (4, 2), "u12": (5, 4), "u13": (6, 4), "u22": (7, 2),
           "u23": (8, 4), "u33": (9, 2)}
rows = []
for name in cov.annotations:
    label, what = name.rsplit(".", 1)
    if what not in columns:
        continue
    col, f = columns[what]
    esd = math.sqrt(cov.variance_of(name))
    if col >= 4:
        esd *= f * math.pi ** 2
    rows.append("%d %d %.6e" % (labels.index(label), col, esd))
with open(os.path.join(OUT, "esd_thpp_ref.txt"), "w") as o:
    o.write("goof %.6f reflections %d\n" % (ls.goof(), ms.size()))
    o.write("\n".join(rows) + "\n")
print("goof", ls.goof(), "parameters", len(rows), "reflections", ms.size())
