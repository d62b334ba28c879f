#!/usr/bin/python3
"""Writes the reflection fixtures of tests/fixtures from random structures
made by python3-cctbx with a known overall B and absolute scale K
(|F_abs|^2 = K |F_obs|^2, so I_obs = I_abs / K):

  p1_random.hkl     P 1,  55 atoms, B = 3.0, K = 0.05, d >= 1.0 A, free format h k l I sigma(I)
  pm1_random.hkl    P -1, 56 atoms, B = 2.5, K = 0.02, d >= 1.0 A
  p21_redundant.hkl P 1 21 1, 28 atoms in the asymmetric unit, B = 3.5, K = 0.1, d >= 1.1 A,
                    every reflection written as several symmetry equivalents with 3 % noise,
                    plus the absent 0 k 0 (odd k) reflections, in SHELX HKLF 4 layout (3i4,2f8.2)
  *.truth           cell, space group, content line, B and K of each file (G: the unique
                    reflections an extension of p21_redundant to 1.0 A adds)

Run with /usr/bin/python3 from this folder."""
import random
from cctbx import sgtbx, adptbx, miller, crystal
from cctbx.development import random_structure

random.seed(20261217)


def make(sg, elements, b, d_min, seed):
    import scitbx.random
    scitbx.random.set_random_seed(seed)
    random.seed(seed)
    xs = random_structure.xray_structure(
        space_group_info=sgtbx.space_group_info(sg), elements=elements, volume_per_atom=18.0,
        min_distance=1.3, u_iso=adptbx.b_as_u(b), random_u_iso=False)
    fc = xs.structure_factors(d_min=d_min, algorithm="direct").f_calc()
    return xs, fc


def content_line(xs):
    counts = {}
    for sc in xs.scatterers():
        e = sc.element_symbol() or sc.label.rstrip("0123456789")
        counts[e] = counts.get(e, 0) + xs.space_group().order_z()
    return " ".join("%s %d" % (e, n) for e, n in sorted(counts.items()))


def truth(name, xs, b, k, sym):
    uc = xs.unit_cell().parameters()
    with open("../tests/fixtures/%s.truth" % name, "w") as f:
        f.write("cell %.4f %.4f %.4f %.3f %.3f %.3f\n" % uc)
        f.write("spac %s\n" % sym)
        f.write("cont %s\n" % content_line(xs))
        f.write("B %.3f\nK %.5f\n" % (b, k))


def free_file(name, xs, fc, b, k, sym):
    i = fc.intensities()
    with open("../tests/fixtures/%s.hkl" % name, "w") as f:
        for h, v in zip(i.indices(), i.data()):
            iobs = v / k
            f.write("%d %d %d %.3f %.3f\n" % (h + (iobs, max(0.5, 0.02 * iobs + 1.0))))
    truth(name, xs, b, k, sym)


xs, fc = make("P1", ["C"] * 35 + ["N"] * 10 + ["O"] * 10, 3.0, 1.0, 11)
free_file("p1_random", xs, fc, 3.0, 0.05, "p 1")
xs, fc = make("P-1", ["C"] * 18 + ["N"] * 5 + ["O"] * 5, 2.5, 1.0, 12)
free_file("pm1_random", xs, fc, 2.5, 0.02, "p -1")

# Redundant P21 data in SHELX layout.
b, k = 3.5, 0.1
xs, fc = make("P 1 21 1", ["C"] * 20 + ["N"] * 4 + ["O"] * 4, b, 1.1, 13)
i = fc.intensities()
g = xs.space_group()
lines = []
for h, v in zip(i.indices(), i.data()):
    iobs = v / k
    mates = set()
    for op in g.all_ops():
        r = op.r().as_double()
        hr = tuple(int(round(sum(h[a] * r[3 * a + c] for a in range(3)))) for c in range(3))
        mates.add(hr)
        mates.add(tuple(-x for x in hr))
    for m in sorted(mates)[: random.randint(1, 4)]:
        noisy = iobs * (1.0 + random.gauss(0.0, 0.03))
        lines.append((m, noisy, 0.03 * iobs + 0.5))
for kk in range(1, 12, 2):
    lines.append(((0, kk, 0), 0.4, 0.3))
random.shuffle(lines)
scale = 9999.0 / max(v for _, v, _ in lines)
with open("../tests/fixtures/p21_redundant.hkl", "w") as f:
    for (h, v, s) in lines:
        f.write("%4d%4d%4d%8.2f%8.2f%4d\n" % (h + (v * scale, s * scale, 1)))
    f.write("%4d%4d%4d%8.2f%8.2f%4d\n" % (0, 0, 0, 0.0, 0.0, 0))
truth("p21_redundant", xs, b, k / scale, "p 1 21 1")
# Unique reflections between the data limit of 1.1 A and 1.0 A: the number
# an extension of the data to 1.0 A generates.
ms = xs.crystal_symmetry().build_miller_set(anomalous_flag=False, d_min=1.0)
d = ms.d_spacings().data()
extra = sum(1 for x in d if x < min(i.d_spacings().data()) - 1e-6)
with open("../tests/fixtures/p21_redundant.truth", "a") as f:
    f.write("G %d\n" % extra)
print("unique P1 %d, P-1 %d, P21 %d" % (len(fc.indices()), 0, len(i.indices())))
