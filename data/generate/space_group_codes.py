#!/usr/bin/python3
"""Writes data/Vek.cnv, the table that turns an operator set into its
space-group symbol.

Source: the space-group settings of syminfo.lib ($SYMINFO, else Debian's
libccp4-data file /usr/share/ccp4/syminfo.lib). Each setting is expanded to
its full operator set (every symop with every centring vector, translations
reduced to 0 <= t < 1) and each operator is coded as a 12-digit integer:
digits 1-9 are R11+1, R12+1, ..., R33+1 (rows in order), digits 10-12 the
translation digits of t1, t2, t3, where the hundredfold translation,
truncated, maps 0->0, 16->6, 25->4, 33->3, 50->2, 66->7, 75->8, 83->9.
Settings with a translation outside that set (eighths) cannot be coded and
are left out, as are symbols longer than 16 characters; of settings with
the same operator set the first one in syminfo.lib is kept.

Entry layout: the extended Hermann-Mauguin symbol (A16), the number of
codes N (I5), the space-group number (I5), 0 (I5); then the N codes in
descending order, five per line (5I15).

Run from the repository root:  /usr/bin/python3 data/generate/space_group_codes.py
"""
import os
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
DIGIT = {0: 0, 16: 6, 25: 4, 33: 3, 50: 2, 66: 7, 75: 8, 83: 9}


def parse_op(text):
    """'x,y,z' style operator -> (3x3 integer matrix, 3 Fractions)."""
    rows, trans = [], []
    for part in text.lower().replace(" ", "").split(","):
        row = [0, 0, 0]
        t = Fraction(0)
        i, sign = 0, 1
        while i < len(part):
            c = part[i]
            if c in "+-":
                sign = 1 if c == "+" else -1
                i += 1
                continue
            if c in "xyz":
                row["xyz".index(c)] += sign
                sign = 1
                i += 1
                continue
            j = i
            while j < len(part) and (part[j].isdigit() or part[j] in "/."):
                j += 1
            t += sign * Fraction(part[i:j])
            sign = 1
            i = j
        rows.append(row)
        trans.append(t)
    return rows, trans


def code(rows, trans):
    value = 0
    k = 1
    for r in rows:
        for e in r:
            value += (e + 1) * 10 ** (12 - k)
            k += 1
    for w, t in zip((100, 10, 1), trans):
        t = t % 1
        hundred = int(t * 100)
        if hundred not in DIGIT:
            return None
        value += DIGIT[hundred] * w
    return value


def settings(path):
    entry = None
    for line in open(path, encoding="ascii", errors="replace"):
        line = line.strip()
        if line == "begin_spacegroup":
            entry = {"symops": [], "cenops": [], "xhm": None, "number": 0}
        elif line == "end_spacegroup":
            yield entry
            entry = None
        elif entry is not None:
            if line.startswith("number"):
                entry["number"] = int(line.split()[1])
            elif line.startswith("symbol xHM"):
                entry["xhm"] = line.split("'")[1]
            elif line.startswith("symop"):
                entry["symops"].append(parse_op(line.split(None, 1)[1]))
            elif line.startswith("cenop"):
                entry["cenops"].append(parse_op(line.split(None, 1)[1])[1])


def main():
    src = os.environ.get("SYMINFO") or "/usr/share/ccp4/syminfo.lib"
    seen = set()
    out = []
    for e in settings(src):
        symbol = e["xhm"]
        if not symbol or len(symbol) > 16:
            continue
        codes = []
        ok = True
        for rows, t in e["symops"]:
            for c in e["cenops"] or [[Fraction(0)] * 3]:
                v = code(rows, [a + b for a, b in zip(t, c)])
                if v is None:
                    ok = False
                    break
                codes.append(v)
            if not ok:
                break
        if not ok or len(codes) > 192:
            continue
        codes = sorted(set(codes), reverse=True)
        key = tuple(codes)
        if key in seen:
            continue
        seen.add(key)
        out.append("%-16s%5d%5d%5d\n" % (symbol, len(codes), e["number"], 0))
        for i in range(0, len(codes), 5):
            out.append("".join("%15d" % c for c in codes[i:i + 5]) + "\n")
    with open(os.path.join(DATA, "Vek.cnv"), "w", encoding="ascii", newline="\n") as f:
        f.writelines(out)


if __name__ == "__main__":
    main()
