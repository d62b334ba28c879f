#!/usr/bin/python3
"""Writes tests/fixtures/vek_written.gemmi.txt: how python3-gemmi reads
tests/fixtures/vek_written.mtz, a work MTZ file written by this program's
writer from the fixed content of the test WorkFileAsGemmiReadsIt (made by
running that test with VEK_KEEP_MTZ=<fixtures>/vek_written.mtz).  Records the
space group, the operators (rotation rows and translations in 1/24), the
columns with their types and every row.  Run with /usr/bin/python3 from
this folder."""
import gemmi

m = gemmi.read_mtz_file("../tests/fixtures/vek_written.mtz")
out = ["spacegroup " + m.spacegroup.xhm().replace(" ", "_")]
ops = m.spacegroup.operations()
lines = []
for op in ops:
    rot = [int(x / gemmi.Op.DEN) for row in op.rot for x in row]
    tr = [int(round(t * 24 / gemmi.Op.DEN)) % 24 for t in op.tran]
    lines.append(" ".join(str(x) for x in rot + tr))
out.append("operators %d" % len(lines))
out += lines
out.append("columns %d" % len(m.columns))
out += ["%s %s" % (c.label, c.type) for c in m.columns]
arr = m.array
out.append("rows %d" % arr.shape[0])
for row in arr:
    out.append(" ".join("%.5f" % v for v in row))
open("../tests/fixtures/vek_written.gemmi.txt", "w").write("\n".join(out) + "\n")
