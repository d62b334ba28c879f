#!/usr/bin/python3
"""Writes data/hist.lib, the density-histogram library that histogram
matching reads: for each of 18 resolutions from 6.0 to 1.0 Å (coarsest
first) the histogram of the electron densities inside the protein region
of protein maps at that resolution.

Method (cctbx, Debian's python3-cctbx; numpy):
  1. For each refined protein model of ../shared/data/protein (rnase,
     gamma, mdm2_4hg7; waters and hydrogens left out), the protein mask of
     cctbx (masks.around_atoms: radius 1.6 Å per atom, solvent radius 1.0 Å,
     shrink radius 1.1 Å) on a grid of about d/3 for d = 1.0 Å.
  2. F_calc of the model to 1.0 Å (cctbx form factors and the model's
     B values) plus the structure factors of a flat bulk solvent of
     0.33 e/Å³ filling the solvent region of the mask.
  3. For each resolution d: the sum truncated at d, synthesised on the
     grid in absolute e/Å³ with F(000) = the electrons of the cell's atoms
     plus 0.33 e/Å³ times the solvent volume.
  4. The densities at the protein points of the mask. Per resolution,
     rho_min and rho_max are the 0.1 % and 99.9 % points of the densities
     of all models pooled; with M = 200 bins of width
     w = (rho_max - rho_min)/(M - 1), bin i holds the share of a model's
     densities in [rho_min + (i - 1) w, rho_min + i w) (densities below
     rho_min counted in bin 1, above the last bin in bin M), averaged over
     the models; each column sums to 1.
  5. Rows 4 and 5 of the file hold the mean and the r.m.s. deviation of
     the protein densities (e/Å³, averaged over the models); record 7 the
     number of models and M.

File layout (fixed columns): record 1 "HLIB", N (I4), M (I4); records 2-6
a 4-character label and N fields F7.3 (resolution, rho_min, rho_max, mean,
r.m.s.); record 7 "NMOD", models (I4), M (I4); then M rows of N fields
F7.5, one row per bin. Every number is written with its decimal point.

Run from the repository root (a few minutes):
    /usr/bin/python3 data/generate/make_hist_lib.py [--without SET] [--out FILE]
--without leaves one model out (used to check matching against a library
built without the structure being matched).
"""
import argparse
import os
import sys

import numpy as np
import iotbx.pdb
from cctbx import maptbx, masks
from cctbx.array_family import flex

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
PROTEIN = os.path.normpath(os.path.join(DATA, "..", "..", "..", "shared", "data", "protein"))

MODELS = {
    "rnase": "rnase/rnase_model.pdb",
    "gamma": "gamma/gamma_model.pdb",
    "mdm2_4hg7": "mdm2_4hg7/4hg7.pdb",
}
N_RES = 18
RESOLUTIONS = [6.0 - i * (5.0 / (N_RES - 1)) for i in range(N_RES)]
M_BINS = 200
SOLVENT_DENSITY = 0.33  # e/Å³
D_FINEST = 1.0


def protein_densities(path):
    """Per resolution, the densities (e/Å³) at the protein grid points."""
    pdb = iotbx.pdb.input(file_name=path)
    h = pdb.construct_hierarchy()
    h = h.select(h.atom_selection_cache().selection("not water and not element H and not element D"))
    xrs = h.extract_xray_structure(crystal_symmetry=pdb.crystal_symmetry())
    gridding = maptbx.crystal_gridding(unit_cell=xrs.unit_cell(), d_min=D_FINEST, resolution_factor=1.0 / 3.0,
                                       space_group_info=xrs.space_group_info())
    n_real = gridding.n_real()
    p1 = xrs.expand_to_p1(sites_mod_positive=True)
    radii = flex.double(p1.scatterers().size(), 1.6)
    mask = masks.around_atoms(p1.unit_cell(), 1, p1.sites_frac(), radii, n_real, 1.0, 1.1)
    solvent = mask.data.as_double()
    miller_set = xrs.build_miller_set(anomalous_flag=False, d_min=D_FINEST)
    f_calc = miller_set.structure_factors_from_scatterers(xrs, algorithm="fft").f_calc()
    f_solvent = miller_set.structure_factors_from_map(map=SOLVENT_DENSITY * solvent, use_scale=True,
                                                      anomalous_flag=False, use_sg=False)
    total = f_calc.customized_copy(data=f_calc.data() + f_solvent.data())
    volume = xrs.unit_cell().volume()
    f000 = xrs.f_000() + SOLVENT_DENSITY * volume * flex.mean(solvent)
    protein = (solvent.as_1d() == 0)
    out = []
    for d in RESOLUTIONS:
        fft_map = total.resolution_filter(d_min=d).fft_map(crystal_gridding=gridding, f_000=f000)
        fft_map.apply_volume_scaling()
        rho = fft_map.real_map_unpadded().as_1d().select(protein)
        out.append(rho.as_numpy_array().astype(np.float64))
    print("%s: %d protein points of %d, solvent fraction %.3f" % (os.path.basename(path), protein.count(True),
                                                                 protein.size(), flex.mean(solvent)), file=sys.stderr)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--without", choices=sorted(MODELS), default=None)
    ap.add_argument("--out", default=os.path.join(DATA, "hist.lib"))
    args = ap.parse_args()
    names = [n for n in MODELS if n != args.without]
    per_model = [protein_densities(os.path.join(PROTEIN, MODELS[n])) for n in names]
    lo, hi, mean, rms, cols = [], [], [], [], []
    for k in range(N_RES):
        pooled = np.concatenate([m[k] for m in per_model])
        rmin, rmax = np.percentile(pooled, 0.1), np.percentile(pooled, 99.9)
        w = (rmax - rmin) / (M_BINS - 1)
        shares = np.zeros(M_BINS)
        for m in per_model:
            b = np.clip(np.floor((m[k] - rmin) / w).astype(np.int64), 0, M_BINS - 1)
            shares += np.bincount(b, minlength=M_BINS) / float(m[k].size)
        shares /= len(per_model)
        lo.append(rmin)
        hi.append(rmax)
        mean.append(np.mean([m[k].mean() for m in per_model]))
        rms.append(np.mean([m[k].std() for m in per_model]))
        cols.append(shares)
    lines = ["HLIB%4d%4d" % (N_RES, M_BINS)]
    for label, row in (("RESO", RESOLUTIONS), ("RMIN", lo), ("RMAX", hi), ("MEAN", mean), ("RMSD", rms)):
        lines.append(label + "".join("%7.3f" % v for v in row))
    lines.append("NMOD%4d%4d" % (len(names), M_BINS))
    for i in range(M_BINS):
        lines.append("".join("%7.5f" % cols[k][i] for k in range(N_RES)))
    with open(args.out, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
