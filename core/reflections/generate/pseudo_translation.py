#!/usr/bin/python3
"""Writes tests/fixtures/pseudo_p1.hkl (free format h k l I sigma) and its
.truth: a P 1 structure made with python3-cctbx of 20 random carbon atoms
repeated exactly by the translation (1/2, 0, 0) plus 6 further random
carbon atoms, B = 3.0, d >= 1.0 A.  40 of the 46 equal atoms obey the
pseudo-translation, so the class h = 2n is strong and the fraction of
scattering power obeying it is 40/46.  Run with /usr/bin/python3 from
this folder."""
import random
from cctbx import xray, crystal, adptbx
from cctbx.array_family import flex

random.seed(7)
cs = crystal.symmetry(unit_cell=(17.0, 9.5, 10.5, 90, 100, 90), space_group_symbol="P 1")
u = adptbx.b_as_u(3.0)
sites = []


def far_enough(x):
    uc = cs.unit_cell()
    for y in sites:
        d = [x[i] - y[i] - round(x[i] - y[i]) for i in range(3)]
        if uc.length(d) < 1.4:
            return False
    return True


pairs = []
while len(pairs) < 20:
    x = (random.uniform(0, 0.5), random.random(), random.random())
    x2 = (x[0] + 0.5, x[1], x[2])
    if far_enough(x) and far_enough(x2):
        sites += [x, x2]
        pairs.append(x)
extra = 0
while extra < 6:
    x = (random.random(), random.random(), random.random())
    if far_enough(x):
        sites.append(x)
        extra += 1
scatterers = flex.xray_scatterer([xray.scatterer("C%d" % i, site=s, u=u) for i, s in enumerate(sites)])
xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
fc = xs.structure_factors(d_min=1.0, algorithm="direct").f_calc()
i = fc.intensities()
with open("../tests/fixtures/pseudo_p1.hkl", "w") as f:
    for h, v in zip(i.indices(), i.data()):
        f.write("%d %d %d %.3f %.3f\n" % (h + (v, 0.02 * v + 1.0)))
with open("../tests/fixtures/pseudo_p1.truth", "w") as f:
    f.write("cell %.4f %.4f %.4f %.3f %.3f %.3f\n" % cs.unit_cell().parameters())
    f.write("spac p 1\ncont C %d\nB 3.000\nK 1.00000\n" % len(sites))
print(len(sites), fc.size())
