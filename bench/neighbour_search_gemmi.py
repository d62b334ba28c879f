#!/usr/bin/python3
"""Reference timing for the bond search of model_bench: gemmi's NeighborSearch
on the ribonuclease model expanded the same way (four general positions, 1 to 3
cells along a, as plain atoms of a P 1 cell three times longer along a), pairs
within 2.0 A (the longest bond window of C, N, O, S). Prints atoms per second.

Usage: neighbour_search_gemmi.py [rnase_model.pdb] [cells]
"""
import sys
import time

import gemmi

path = sys.argv[1] if len(sys.argv) > 1 else "../shared/data/protein/rnase/rnase_model.pdb"
cells = int(sys.argv[2]) if len(sys.argv) > 2 else 3
st = gemmi.read_structure(path)
st.setup_entities()
cell = st.cell
ops = st.find_spacegroup().operations()
model = gemmi.Model("1")
chain = gemmi.Chain("A")
n = 0
for op in ops:
    for t in range(cells):
        for res in [r for ch in st[0] for r in ch]:
            r2 = gemmi.Residue()
            r2.name = res.name
            r2.seqid = gemmi.SeqId(n % 9999 + 1, " ")
            for a in res:
                f = cell.fractionalize(a.pos)
                x = op.apply_to_xyz([f.x, f.y, f.z])
                a2 = gemmi.Atom()
                a2.name = a.name
                a2.element = a.element
                a2.pos = cell.orthogonalize(gemmi.Fractional(x[0] + t, x[1], x[2]))
                r2.add_atom(a2)
            chain.add_residue(r2)
            n += 1
model.add_chain(chain)
big = gemmi.Structure()
big.cell = gemmi.UnitCell(cell.a * (cells + 2), cell.b * 3, cell.c * 3, 90, 90, 90)
big.add_model(model)
atoms = sum(1 for _ in big[0].all())
best = None
for _ in range(5):
    t0 = time.perf_counter()
    ns = gemmi.NeighborSearch(big[0], big.cell, 5.0).populate()
    cs = gemmi.ContactSearch(2.0)
    cs.ignore = gemmi.ContactSearch.Ignore.Nothing
    found = cs.find_contacts(ns)
    dt = time.perf_counter() - t0
    best = dt if best is None else min(best, dt)
print(f"atoms {atoms} pairs {len(found)} best {best * 1000:.1f} ms  {atoms / best:.3e} atoms/s")
