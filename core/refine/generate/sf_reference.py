#!/usr/bin/python3
"""Writes the structure-factor reference fixtures of the refinement tests:

  sf_thpp.txt     thpp (P 1 21/n 1, centric) from ../../../../shared/data/small/thpp/thpp.res
  sf_sucrose.txt  sucrose (P 1 21 1, acentric) from ../../../../shared/data/small/sucrose, with
                  f' and f'' of Mo K-alpha (Sasaki) on every species

Each file holds, as plain lines:
  cell a b c alpha beta gamma
  ops N, then N lines r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3 (all general positions)
  species M, then M lines symbol a1..a4 b1..b4 c f' f'' (cctbx IT1992 Gaussians)
  atoms K, then K lines label species x y z occ kind B b11 b12 b13 b22 b23 b33
        (kind 1 anisotropic with the beta terms of exp(-(b11 h^2 + b12 hk + ...)), cross terms doubled;
         kind 2 isotropic B)
  refl R, then R lines h k l s2 |F| phase(degrees)
computed by cctbx structure_factors.from_scatterers(algorithm="direct"), for every 10th
reflection of the set to d = 0.8 A.

Run with /usr/bin/python3 from this folder."""
import math
import os
import sys

from cctbx import adptbx, eltbx, miller, xray
from cctbx.eltbx import sasaki
import iotbx.shelx

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "..", "..", "shared", "data", "small")
if not os.path.isdir(DATA):
    DATA = "/work/shared/data/small"
OUT = os.path.join(HERE, "..", "tests", "fixtures")


def write(xs, name, anomalous):
    xs = xs.deep_copy_scatterers()
    xs.scattering_type_registry(table="it1992")
    if anomalous:
        for sc in xs.scatterers():
            if sc.scattering_type != "H":
                t = sasaki.table(sc.scattering_type).at_angstrom(0.71073)
                sc.fp, sc.fdp = t.fp(), t.fdp()
    reg = xs.scattering_type_registry()
    sg = xs.space_group()
    uc = xs.unit_cell()
    types = sorted(set(sc.scattering_type for sc in xs.scatterers()))
    fpp = {}
    for sc in xs.scatterers():
        fpp[sc.scattering_type] = (sc.fp, sc.fdp)
    ms = miller.build_set(xs.crystal_symmetry(), anomalous_flag=anomalous, d_min=0.8)
    ms = ms.select(ms.sys_absent_flags().data() == False)
    idx = list(range(0, ms.size(), 10))
    from cctbx.array_family import flex
    ms = ms.select(flex.size_t(idx))
    f = xs.structure_factors(d_min=0.8, algorithm="direct").f_calc() if False else \
        ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    with open(os.path.join(OUT, name), "w") as o:
        o.write("cell " + " ".join("%.5f" % v for v in uc.parameters()) + "\n")
        ops = sg.all_ops()
        o.write("ops %d\n" % len(ops))
        for op in ops:
            r = op.r().as_double()
            t = op.t().as_double()
            o.write(" ".join("%d" % v for v in r) + " " + " ".join("%.6f" % v for v in t) + "\n")
        o.write("species %d\n" % len(types))
        for t in types:
            g = reg.gaussian(t)
            a = list(g.array_of_a()) + [0.0] * (4 - len(g.array_of_a()))
            b = list(g.array_of_b()) + [0.0] * (4 - len(g.array_of_b()))
            fp, fdp = fpp[t]
            o.write("%s %s %s %.6f %.6f %.6f\n" % (t, " ".join("%.6f" % v for v in a), " ".join("%.6f" % v for v in b),
                                                  g.c(), fp, fdp))
        o.write("atoms %d\n" % xs.scatterers().size())
        for sc in xs.scatterers():
            kind = 1 if sc.flags.use_u_aniso() else 2
            x, y, z = sc.site
            if kind == 1:
                beta = adptbx.u_cif_as_beta(uc, adptbx.u_star_as_u_cif(uc, sc.u_star))
                # beta11 beta22 beta33 beta12 beta13 beta23 -> b11 b12 b13 b22 b23 b33
                b = (beta[0], 2 * beta[3], 2 * beta[4], beta[1], 2 * beta[5], beta[2])
                biso = adptbx.u_as_b(adptbx.u_star_as_u_iso(uc, sc.u_star))
            else:
                b = (0,) * 6
                biso = adptbx.u_as_b(sc.u_iso)
            o.write("%s %d %.9f %.9f %.9f %.9f %d %.8f %s\n" % (sc.label, types.index(sc.scattering_type), x, y, z,
                                                                sc.occupancy, kind, biso,
                                                                " ".join("%.10f" % v for v in b)))
        o.write("refl %d\n" % ms.size())
        for h, fc, s2 in zip(ms.indices(), f.data(), ms.sin_theta_over_lambda_sq().data()):
            ph = math.degrees(math.atan2(fc.imag, fc.real)) % 360.0
            o.write("%d %d %d %.10f %.8f %.6f\n" % (h[0], h[1], h[2], s2, abs(fc), ph))


def load(path):
    xs = xray.structure.from_shelx(filename=path, strictly_shelxl=False)
    return xs


write(load(os.path.join(DATA, "thpp", "thpp.res")), "sf_thpp.txt", False)
suc = [f for f in os.listdir(os.path.join(DATA, "sucrose")) if f.endswith(".res") or f.endswith(".ins")]
write(load(os.path.join(DATA, "sucrose", suc[0])), "sf_sucrose.txt", True)
