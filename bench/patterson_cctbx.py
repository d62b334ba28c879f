"""Time cctbx's Patterson map of the p21c_large reflections on the grid of
patterson_bench (BM_PattersonSynthesis/2), for the comparison of the map
step: the intensities merged over 2/m, the extinctions left out, E^2 from
quasi-normalisation in ten shells.

    /usr/bin/python3 bench/patterson_cctbx.py [file.hkl] [nx ny nz]
"""
import sys
import time

from cctbx import crystal, maptbx, miller
from cctbx.array_family import flex

path = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/small/p21c_large/p21c_large.hkl"
grid = tuple(int(v) for v in sys.argv[2:5]) if len(sys.argv) > 4 else (45, 90, 90)

sym = crystal.symmetry(unit_cell=(10.51, 20.9, 20.51, 90, 94.13, 90), space_group_symbol="P 1 21/c 1")
indices, data = flex.miller_index(), flex.double()
for line in open(path):
    if len(line) < 28:
        continue
    h, k, l = int(line[0:4]), int(line[4:8]), int(line[8:12])
    if (h, k, l) == (0, 0, 0):
        break
    indices.append((h, k, l))
    data.append(float(line[12:20]))
i_obs = miller.array(miller.set(sym, indices, anomalous_flag=False), data).set_observation_type_xray_intensity()
merged = i_obs.merge_equivalents().array().remove_systematic_absences()
f = merged.f_sq_as_f()
f.setup_binner(n_bins=10)
e = f.quasi_normalize_structure_factors()
f_patt = e.patterson_symmetry()
gridding = maptbx.crystal_gridding(unit_cell=f_patt.unit_cell(), space_group_info=f_patt.space_group_info(),
                                   pre_determined_n_real=grid)
times = []
for _ in range(20):
    t0 = time.perf_counter()
    m = miller.patterson_map(crystal_gridding=gridding, f_patt=f_patt, f_000=None, sharpening=False,
                             origin_peak_removal=False)
    real = m.real_map_unpadded()
    times.append(time.perf_counter() - t0)
times.sort()
points = grid[0] * grid[1] * grid[2]
print("%d unique reflections, grid %d x %d x %d" % ((e.size(),) + grid))
print("cctbx patterson_map: min %.2f ms, median %.2f ms, %.1f M points/s (median)" %
      (1e3 * times[0], 1e3 * times[len(times) // 2], points / times[len(times) // 2] / 1e6))
