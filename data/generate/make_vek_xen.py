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
      ("-none"). The third value (mu) is not supplied (0).
  electron: not supplied (zeros, label "elec-none"); the programs then use
      the X-ray constants for electron diffraction.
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
from cctbx.eltbx import henke, neutron, sasaki, tiny_pse

ATOMSF = "/usr/share/ccp4/atomsf.lib"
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
    try:
        return "nn1992", neutron.neutron_news_1992_table(el).bound_coh_scatt_length().real
    except Exception:
        return "none", 0.0


def name_of(z, el):
    if el == "D":
        return "Deuterium"
    if z in LATE_NAMES:
        return LATE_NAMES[z]
    try:
        return tiny_pse.table(el).name().capitalize()
    except Exception:
        return el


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
        out.append("%s-%s %8.4f %8.4f %8.4f" % (label, src, fp, fdp, 0.0))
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
