#!/usr/bin/python3
"""Writes data/Vek.xen, the element configuration file of the programs.

Layout: line 1 the release text "01.12" and a description, line 2 the
number of lines of an element block (9), then nine-line blocks; the first
word of every block line is the symbol (line 1, lower case) or a label
that names the source of the numbers on that line:

  1  symbol  Z  mass  covalent-radius  contact-radius
  2  a1 b1 a2 b2 a3 b3        X-ray form factor (Gaussians)
  3  a4 b4 c
  4  f' f'' mu   at Mo K-alpha (0.71073 A)
  5  f' f'' mu   at Cu K-alpha (1.54178 A)
  6  a1 b1 a2 b2 a3 b3        electron form factor
  7  a4 b4 c
  8  b                        neutron coherent scattering length (fm)
  9  the element's name

The first 112 blocks are H, D and He to Rg (Z 2..111), the elements the
GUI's built-in table knows; the ions of the X-ray table follow. There are
no comment lines: the GUI reader skips exactly 112 blocks after line 2.

Sources (all Debian packages):
  X-ray a, b, c: International Tables vol. C table 6.1.1.4 as shipped in
      libccp4-data's /usr/share/ccp4/atomsf.lib (label "xray-itc-atomsf");
      elements missing there (Z > 98) have zeros (label "xray-none").
  f', f'': Sasaki (1989) tables of cctbx.eltbx.sasaki at 0.71073 and
      1.54178 A (label "mo-sasaki"/"cu-sasaki"); where Sasaki has no
      entry, Henke (1993) of cctbx.eltbx.henke ("-henke"); else zeros
      ("-none"). The third value is the photoabsorption mass coefficient
      mu/rho in cm2/g that follows from the same f'':
      mu/rho = 2 r_e lambda f'' N_A / A (r_e = 2.8179403e-13 cm,
      N_A = 6.02214076e23, A the mass below), as in Vek.mac.
  electron a, b, c: International Tables vol. C table 4.3.2.2 (five
      Gaussians, libccp4-data's /usr/share/ccp4/atomsf_electron.lib) refitted
      here to four Gaussians plus a constant by least squares over
      0 <= s <= 2 A^-1 (label "elec-itc4322-fit4", the largest deviation in
      the fitted range beside the numbers as "maxdev=" in the label of
      line 7); ions take the neutral atom's factor; elements missing there
      have zeros (label "elec-none"; the programs then use the X-ray
      constants).
  neutron b: Neutron News 3 (1992) 29 via cctbx.eltbx.neutron
      ("neut-nn1992"), zeros where absent ("neut-none").
  mass, covalent radius, contact (van der Waals) radius: gemmi's element
      table (python3-gemmi; masses IUPAC, covalent radii of Cordero et al.
      2008, van der Waals radii of Bondi/Alvarez as gemmi lists them).
  names: cctbx.eltbx.tiny_pse, capitalised; Z > 103 from the IUPAC names.

Run: /usr/bin/python3 data/generate/make_vek_xen.py  (writes data/Vek.xen)
"""
import os
import re

import gemmi
import numpy as np
from cctbx.eltbx import henke, neutron, sasaki, tiny_pse

ATOMSF = "/usr/share/ccp4/atomsf.lib"
ATOMSF_ELECTRON = "/usr/share/ccp4/atomsf_electron.lib"
MO, CU = 0.71073, 1.54178
LATE_NAMES = {104: "Rutherfordium", 105: "Dubnium", 106: "Seaborgium", 107: "Bohrium", 108: "Hassium",
              109: "Meitnerium", 110: "Darmstadtium", 111: "Roentgenium"}


def read_atomsf(path):
    """symbol -> (Z, c, a[4], b[4]) in file order."""
    lines = [l.rstrip("\n") for l in open(path)]
    i = 0
    out = {}
    order = []
    while i < len(lines) and lines[i].startswith("AD"):
        i += 1
    while i + 4 < len(lines):
        sym = lines[i].strip()
        z, _, c = lines[i + 1].split()
        a = [float(v) for v in lines[i + 2].split()]
        b = [float(v) for v in lines[i + 3].split()]
        out[sym] = (int(z), float(c), a, b)
        order.append(sym)
        i += 5
    return out, order


def read_electron(path):
    """symbol -> (a[5], b[5])."""
    lines = [l.rstrip("\n") for l in open(path)]
    i = 0
    while i < len(lines) and lines[i].startswith("AD"):
        i += 1
    out = {}
    while i + 4 < len(lines):
        out[lines[i].strip()] = ([float(v) for v in lines[i + 2].split()], [float(v) for v in lines[i + 3].split()])
        i += 5
    return out


S2 = np.linspace(0.0, 2.0, 201) ** 2


def four_gaussians(a5, b5):
    """Least-squares fit of a1..a4, b1..b4, c to the five-Gaussian curve
    (Levenberg-Marquardt from the curve with its two closest Gaussians
    merged). Returns the nine values and the largest deviation."""
    y = sum(a * np.exp(-b * S2) for a, b in zip(a5, b5))

    def model(p):
        return sum(p[2 * k] * np.exp(-p[2 * k + 1] * S2) for k in range(4)) + p[8]

    order = np.argsort(b5)
    aa = [a5[i] for i in order]
    bb = [b5[i] for i in order]
    j = int(np.argmin(np.diff(np.log(bb))))
    am = aa[j] + aa[j + 1]
    bm = (aa[j] * bb[j] + aa[j + 1] * bb[j + 1]) / am
    A = aa[:j] + [am] + aa[j + 2:]
    B = bb[:j] + [bm] + bb[j + 2:]
    p = np.array([v for k in range(4) for v in (A[k], B[k])] + [0.0])
    lam = 1e-3
    r = model(p) - y
    cost = r @ r
    for _ in range(300):
        J = np.empty((len(S2), 9))
        for k in range(9):
            h = 1e-6 * max(1.0, abs(p[k]))
            q = p.copy()
            q[k] += h
            J[:, k] = (model(q) - model(p)) / h
        g = J.T @ r
        H = J.T @ J
        improved = False
        while lam <= 1e8:
            q = p + np.linalg.solve(H + lam * np.diag(np.diag(H) + 1e-12), -g)
            if any(q[2 * k + 1] < 0 for k in range(4)):
                lam *= 10
                continue
            rq = model(q) - y
            if rq @ rq < cost:
                p, r, cost = q, rq, rq @ rq
                lam = max(lam / 3, 1e-9)
                improved = True
                break
            lam *= 10
        if not improved:
            break
    return [float(v) for v in p], float(np.max(np.abs(r)))


ELECTRON = {}


def ion_symbol(sym):
    """'Fe+2' -> 'fe2+', 'H-1' -> 'h1-', 'Fe' -> 'fe'."""
    m = re.match(r"^([A-Za-z]+)([+-])(\d+)$", sym)
    if m:
        return (m.group(1) + m.group(3) + m.group(2)).lower()
    return sym.lower()


def element_of(sym):
    return re.match(r"^[A-Za-z]+", sym).group(0)


def dispersion(el, wavelength):
    if el == "D":
        el = "H"
    for name, table in (("sasaki", sasaki), ("henke", henke)):
        try:
            f = table.table(el).at_angstrom(wavelength)
            return name, f.fp(), f.fdp()
        except Exception:
            pass
    return "none", 0.0, 0.0


def neutron_b(el):
    # The table's look-up falls back to a prefix of the label (Po finds P,
    # Fr finds F): only an exact match is a value for this element.
    try:
        t = neutron.neutron_news_1992_table(el)
    except Exception:
        return "none", 0.0
    if t.label().strip().lower() != el.strip().lower():
        return "none", 0.0
    return "nn1992", t.bound_coh_scatt_length().real


def name_of(z, el):
    if el == "D":
        return "Deuterium"
    if z in LATE_NAMES:
        return LATE_NAMES[z]
    try:
        return tiny_pse.table(el).name().capitalize()
    except Exception:
        return el


R_E_CM = 2.8179403e-13
N_A = 6.02214076e23


def mu_rho(fdp, wavelength, mass):
    if mass <= 0:
        return 0.0
    return 2.0 * R_E_CM * wavelength * 1e-8 * fdp * N_A / mass


def block(sym, el, z, xray):
    g = gemmi.Element("H" if el == "D" else el)
    mass = 2.0141 if el == "D" else g.weight
    cov, vdw = g.covalent_r, g.vdw_r
    out = ["%-8s %4d %10.4f %6.3f %6.3f" % (sym, z, mass, cov, vdw)]
    if xray:
        _, c, a, b = xray
        out.append("xray-itc-atomsf %10.6f %10.6f %10.6f %10.6f %10.6f %10.6f" % (a[0], b[0], a[1], b[1], a[2], b[2]))
        out.append("xray-itc-atomsf %10.6f %10.6f %10.6f" % (a[3], b[3], c))
    else:
        out.append("xray-none 0 0 0 0 0 0")
        out.append("xray-none 0 0 0")
    for label, wl in (("mo", MO), ("cu", CU)):
        src, fp, fdp = dispersion(el, wl)
        out.append("%s-%s %8.4f %8.4f %10.3f" % (label, src, fp, fdp, mu_rho(fdp, wl, mass)))
    e = ELECTRON.get("H" if el == "D" else el)
    if e:
        p, dev = e
        out.append("elec-itc4322-fit4 %10.6f %10.6f %10.6f %10.6f %10.6f %10.6f" % (p[0], p[1], p[2], p[3], p[4], p[5]))
        out.append("elec-itc4322-fit4-maxdev=%.4f %10.6f %10.6f %10.6f" % (dev, p[6], p[7], p[8]))
    else:
        out.append("elec-none 0 0 0 0 0 0")
        out.append("elec-none 0 0 0")
    src, bn = neutron_b(el)
    out.append("neut-%s %9.4f" % (src, bn))
    out.append("name %s" % name_of(z, el))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "Vek.xen")
    xray, order = read_atomsf(ATOMSF)
    for sym, (a5, b5) in read_electron(ATOMSF_ELECTRON).items():
        ELECTRON[sym] = four_gaussians(a5, b5)
    lines = ["01.12 Vek element data; sources: see data/generate/make_vek_xen.py and the label of each line", "9"]
    elements = ["H", "D"] + [gemmi.Element(z).name for z in range(2, 112)]
    for el in elements:
        z = 1 if el == "D" else gemmi.Element(el).atomic_number
        lines += block(el.lower(), el, z, xray.get(el))
    assert len(lines) == 2 + 112 * 9
    for sym in order:
        if not re.search(r"[+-]\d+$", sym):
            continue
        el = element_of(sym)
        lines += block(ion_symbol(sym), el, xray[sym][0], xray[sym])
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
