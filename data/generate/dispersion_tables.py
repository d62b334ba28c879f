#!/usr/bin/python3
"""Writes data/Vek.f12 and data/Vek.mac, the dispersion and absorption
tables used at wavelengths other than Cu K-alpha and Mo K-alpha.

Source: the Henke, Gullikson and Davis tables of atomic scattering factors
(At. Data Nucl. Data Tables 54, 181-342, 1993) as shipped in Debian's
python3-cctbx (cctbx.eltbx.henke), and the atomic weights of
cctbx.eltbx.tiny_pse. Elements Z = 1 to 92.

Vek.f12: per element (entry r = atomic number r, free format): the atomic
number, 910 photon energies in eV, the 910 values of f1 and the 910 values
of f2. The energies are 900 points spaced evenly in ln(E) from 10 eV to
30000 eV (the Henke range), followed by 10 unused points (energy 0,
f1 = -9999). f1 = Z + f' and f2 = f'' as the table gives them at that
energy.

Vek.mac: per element, a line with the element symbol, then (free format)
the atomic number and the atomic weight, 36 photon energies in MeV (evenly
spaced in ln(E) from 0.001 to 0.03 MeV), the photoabsorption mass
coefficients mu/rho in cm2/g at these energies, and the photoabsorption
cross sections in barns per atom. Both follow from f2:
sigma = 2 r_e lambda f2 (r_e = 2.8179403e-13 cm, lambda = 12398.42 / E(eV)
Angstrom), mu/rho = sigma N_A / A (N_A = 6.02214076e23). Scattering is not
included: these are photoabsorption values, which dominate the attenuation
in this energy range.

Run from the repository root:  /usr/bin/python3 data/generate/dispersion_tables.py
"""
import math
import os

from cctbx.eltbx import henke, tiny_pse

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)

SYMBOLS = """H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn
Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd
Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U""".split()

R_E_CM = 2.8179403e-13
N_A = 6.02214076e23
HC_EV_A = 12398.42


def log_grid(lo, hi, n):
    return [math.exp(math.log(lo) + (math.log(hi) - math.log(lo)) * i / (n - 1)) for i in range(n)]


def lines(values, fmt, per_line):
    return ["".join(fmt % v for v in values[i:i + per_line]) for i in range(0, len(values), per_line)]


def main():
    f12 = []
    mac = []
    energies = log_grid(10.0, 30000.0, 900)
    mac_mev = log_grid(0.001, 0.03, 36)
    for z, sym in enumerate(SYMBOLS, start=1):
        t = henke.table(sym)
        f1, f2 = [], []
        for e in energies:
            v = t.at_ev(e)
            f1.append(z + v.fp())
            f2.append(v.fdp())
        f12.append("%5d" % z)
        f12 += lines(energies + [0.0] * 10, "%14.5f", 6)
        f12 += lines(f1 + [-9999.0] * 10, "%14.6f", 6)
        f12 += lines(f2 + [0.0] * 10, "%14.6f", 6)

        weight = tiny_pse.table(sym).weight()
        sigma_barn, mu = [], []
        for mev in mac_mev:
            ev = mev * 1.0e6
            lam_cm = HC_EV_A / ev * 1.0e-8
            s = 2.0 * R_E_CM * lam_cm * max(t.at_ev(ev).fdp(), 0.0)
            sigma_barn.append(s * 1.0e24)
            mu.append(s * N_A / weight)
        mac.append(sym)
        mac.append("%5d%12.5f" % (z, weight))
        mac += lines(mac_mev, "%13.5E", 6)
        mac += lines(mu, "%13.5E", 6)
        mac += lines(sigma_barn, "%13.5E", 6)
    with open(os.path.join(DATA, "Vek.f12"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(f12) + "\n")
    with open(os.path.join(DATA, "Vek.mac"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(mac) + "\n")


if __name__ == "__main__":
    main()
