#!/usr/bin/python3
"""R(F) reference of the refined thpp model (core/run/tests/LsqRunTest.cpp,
RefinedThppAgreesWithTheReferenceFc).

The test, run with VEK_LSQ_REFERENCE_DUMP=<file>, writes the amplitudes as
this program stores them (h k l Fo sigma Fc tag), the refined scale and the
refined atoms (label x y z occupancy kind B b11 b12 b13 b22 b23 b33, the
beta terms of exp(-(b11 h^2 + b12 hk + ...)), cross terms doubled). This
script recomputes |Fc| of that model with cctbx (direct summation, IT1992
factors, the cell and symmetry of thpp.res) and prints R(F) =
sum|Fo - k Fc| / sum Fo over Fo >= 4 sigma with the same scale k, beside
the R of the program's own Fc.

Usage: /usr/bin/python3 r_reference.py <dump file>"""
import os
import re
import sys

from cctbx import adptbx, miller, xray
from cctbx.array_family import flex

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "..", "..", "run", "tests", "fixtures", "thpp.res")

cell = xray.structure.from_shelx(filename=RES, strictly_shelxl=False)
hkl, fo, sigma, fc_own = flex.miller_index(), flex.double(), flex.double(), flex.double()
scatterers = flex.xray_scatterer()
k = 1.0
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == "scale":
        k = float(w[1])
    elif w[0] == "F" and int(w[7]) >= 0:
        hkl.append(tuple(int(v) for v in w[1:4]))
        fo.append(float(w[4]))
        sigma.append(float(w[5]))
        fc_own.append(float(w[6]))
    elif w[0] == "A":
        element = re.match(r"[A-Za-z]", w[1]).group(0).upper()
        site = [float(v) for v in w[2:5]]
        occ, kind, b = float(w[5]), int(w[6]), float(w[7])
        be = [float(v) for v in w[8:14]]
        if kind == 1:
            sc = xray.scatterer(label=w[1], site=site, occupancy=occ, scattering_type=element,
                                u=adptbx.beta_as_u_star((be[0], be[3], be[5], be[1] / 2, be[2] / 2, be[4] / 2)))
            sc.flags.set_use_u_aniso_only()
        else:
            sc = xray.scatterer(label=w[1], site=site, b=b, occupancy=occ, scattering_type=element)
        scatterers.append(sc)
xs = xray.structure(crystal_symmetry=cell.crystal_symmetry(), scatterers=scatterers)
xs.scattering_type_registry(table="it1992")
fc = miller.set(xs.crystal_symmetry(), hkl, anomalous_flag=False).structure_factors_from_scatterers(
    xs, algorithm="direct").f_calc().amplitudes().data()
sel = fo >= 4 * sigma
a, c, own = fo.select(sel), fc.select(sel), fc_own.select(sel)
print("reflections with Fo >= 4 sigma:", sel.count(True))
print("R(F) cctbx Fc: %.6f" % (flex.sum(flex.abs(a - k * c)) / flex.sum(a)))
print("R(F) own Fc:   %.6f" % (flex.sum(flex.abs(a - k * own)) / flex.sum(a)))
