#!/usr/bin/python3
"""Writes data/Vek.spg, the installation's space-group list.

Every space-group setting of syminfo.lib ($SYMINFO, else Debian's
libccp4-data file /usr/share/ccp4/syminfo.lib) gives one entry per spelling
of its symbol: the extended Hermann-Mauguin symbol (an origin choice such
as ":1" and the hexagonal-axes mark ":H" dropped), the older CCP4 names,
and for b-unique monoclinic settings the short symbol ("P 1 21/c 1" also
as "P 21/c"). Symbols are written in lower case with single blanks; those
longer than 12 characters, those beginning with "h" and those that the
core's symbol check rejects are left out, as are settings in rhombohedral
axes (":R"), whose designations the look-up reads as hexagonal. Of two
origin choices the one with CCP4's plain number is kept. Within a group
number the CCP4 standard setting comes first, so a look-up by number finds
its short symbol; a spelling already written is not written again.

An entry is two lines, both with the symbol, the line count 2 and the
space-group number:
  1. the Patterson asymmetric unit: the "mapasu zero" box of the
     Patterson group named by the setting's "symbol patt" Hall symbol in
     syminfo.lib; where syminfo.lib has no setting with that Hall symbol,
     the asymmetric-unit brick that python3-gemmi finds for the setting's
     operators made symmorphic and centrosymmetric;
  2. the Fourier asymmetric unit: the setting's own "mapasu zero" box.
Limits are written as denominators (2.0 for 1/2, 0.0 for 0) with one
decimal; an upper limit that is not 1/v for such a v is widened to the
next one that is (3/4 is written 1.3, i.e. 1/1.3), so the box always holds
the asymmetric unit. No extra boundary planes are written.

Record layout: (A12, I3, I5, 6F5.1, 1X, 6I2); the symbol, code (line count)
and number are also read as (A13, I2, I5). The file starts with a
26-line heading (lines beginning with "#") and ends with a "$$$$" record.

Run from the repository root:  /usr/bin/python3 data/generate/make_vek_spg.py
"""
import math
import os
import re
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
HEADER_LINES = 26


def syminfo_path():
    return os.environ.get("SYMINFO") or "/usr/share/ccp4/syminfo.lib"


def read_syminfo(path):
    text = open(path).read()
    entries = []
    for block in re.findall(r"^begin_spacegroup(.*?)^end_spacegroup", text, re.S | re.M):
        e = {"symop": [], "cenop": [], "old": [], "asu": {}}
        for line in block.strip().split("\n"):
            w = line.split(None, 2)
            if not w:
                continue
            if w[0] == "number":
                e["number"] = int(w[1])
            elif w[0] == "symbol" and len(w) > 2:
                quoted = re.findall(r"'([^']*)'", w[2])
                if w[1] == "ccp4":
                    e["ccp4"] = int(w[2])
                elif w[1] == "Hall":
                    e["hall"] = quoted[0].strip()
                elif w[1] == "xHM":
                    e["xhm"] = quoted[0].strip()
                elif w[1] == "old":
                    e["old"] = [q.strip() for q in quoted if q.strip()]
                elif w[1] == "patt":
                    e["patt"] = quoted[0].strip()
            elif w[0] == "mapasu":
                e["asu"][w[1]] = w[2]
            elif w[0] in ("symop", "cenop"):
                e[w[0]].append(line.split(None, 1)[1].strip())
        entries.append(e)
    return entries


def parse_box(text):
    """'0<=x<1/2; 0<=y<=1/4; ...' -> [(lo, hi) for x, y, z] as Fractions."""
    box = {}
    for part in text.split(";"):
        m = re.match(r"\s*(\S+?)<=?([xyz])<=?(\S+)\s*$", part)
        if not m:
            raise ValueError("cannot read box " + text)
        box[m.group(2)] = (Fraction(m.group(1)), Fraction(m.group(3)))
    return [box["x"], box["y"], box["z"]]


def denominator(value, upper):
    """The one-decimal denominator v with 1/v = value, widened outwards
    (upper limits up, lower limits down) when value is not of that form."""
    if value == 0:
        return 0.0
    exact = 1 / Fraction(value)
    if (exact * 10).denominator == 1:
        return float(exact)
    # 1/v grows when v shrinks (v > 0) and falls when |v| shrinks (v < 0).
    tenths = exact * 10
    if value > 0:
        v = Fraction(math.floor(tenths), 10) if upper else Fraction(math.ceil(tenths), 10)
    else:
        v = Fraction(math.ceil(tenths), 10) if upper else Fraction(math.floor(tenths), 10)
    return float(v)


def check_symbol(s):
    """The core's well-formedness check of a lower-case symbol."""
    if len(s) < 2 or s[1] != " " or s[0] not in "pabcifr":
        return False
    state, first, bar, count, blanks = "start", 0, False, 0, 0
    for ch in s[1:]:
        if ch == " ":
            if bar and count == 1:
                return False
            state, bar, count, blanks = "start", False, 0, blanks + 1
            continue
        if blanks > 3:
            return False
        if ch in "mabcnd":
            if state not in ("start", "slash"):
                return False
            state = "letter"
        elif ch == "-":
            if state != "start":
                return False
            state, bar, count = "bar", True, 1
        elif ch in "123456":
            d = int(ch)
            if state in ("start", "bar"):
                if d == 5:
                    return False
                first = d
            elif state == "digits":
                if d >= first:
                    return False
            else:
                return False
            if count + 1 > 2:
                return False
            state, count = "digits", count + 1
        elif ch == "/":
            if state != "digits":
                return False
            state = "slash"
        else:
            return False
    return not (bar and count == 1 and state == "bar")


def spellings(e):
    names = []
    xhm = e["xhm"]
    base = xhm.split(":")[0].strip()
    parts = base.split()
    if len(parts) == 4 and parts[1] == "1" and parts[3] == "1":
        names.append(parts[0] + " " + parts[2])
    names.append(base)
    names.extend(e["old"])
    out = []
    for n in names:
        s = " ".join(n.lower().split())
        if s and s not in out:
            out.append(s)
    return out


def gemmi_patterson_box(e):
    import gemmi

    ops = gemmi.GroupOps([gemmi.Op(s) for s in e["symop"]])
    ops.cen_ops = [gemmi.Op(c).tran for c in e["cenop"]]
    patt = ops.derive_symmorphic()
    patt.add_inversion()
    sg = gemmi.find_spacegroup_by_ops(patt)
    if sg is None:
        return None
    brick = gemmi.find_asu_brick(sg)
    return [(Fraction(0), Fraction(n, 24)) for n in brick.size]


def check_boxes(e, patterson, fourier):
    """Each box must hold at least one asymmetric unit: its volume times the
    number of general positions (gemmi's count) is at least one cell."""
    import gemmi

    ops = gemmi.GroupOps([gemmi.Op(s) for s in e["symop"]])
    ops.cen_ops = [gemmi.Op(c).tran for c in e["cenop"]]
    patt = ops.derive_symmorphic()
    patt.add_inversion()
    for box, group in ((fourier, ops), (patterson, patt)):
        volume = 1
        for lo, hi in box:
            volume *= Fraction(hi) - Fraction(lo)
        if volume * len(group) < 1:
            raise SystemExit("box smaller than an asymmetric unit for " + e["xhm"])


def check_number(symbol, number):
    """gemmi's number for a spelling it knows must agree."""
    import gemmi

    sg = gemmi.find_spacegroup_by_name(symbol.upper())
    if sg is not None and sg.number != number:
        raise SystemExit("%s: number %d, gemmi says %d" % (symbol, number, sg.number))


def record(symbol, number, box):
    limits = []
    for lo, hi in box:
        limits += [denominator(lo, False), denominator(hi, True)]
    return "%-12s%3d%5d%s %s" % (symbol, 2, number, "".join("%5.1f" % v for v in limits), " 0" * 6)


def main():
    path = syminfo_path()
    entries = read_syminfo(path)
    by_hall = {}
    for e in entries:
        by_hall.setdefault(e["hall"], e)

    def rank(e):
        standard = e.get("ccp4") == e["number"]
        return (e["number"], 0 if standard else 1)

    order = sorted(range(len(entries)), key=lambda i: (rank(entries[i]), i))
    lines = []
    written = set()
    from_gemmi = 0
    for i in order:
        e = entries[i]
        if e["xhm"].endswith(":R"):
            continue
        if ":" in e["xhm"] and not e["xhm"].endswith(":H") and e.get("ccp4") != e["number"]:
            continue  # the other origin choice
        fourier = parse_box(e["asu"]["zero"])
        patt = by_hall.get(e["patt"])
        if patt is not None:
            patterson = parse_box(patt["asu"]["zero"])
        else:
            patterson = gemmi_patterson_box(e)
            from_gemmi += 1
            if patterson is None:
                raise SystemExit("no Patterson box for " + e["xhm"])
        check_boxes(e, patterson, fourier)
        for s in spellings(e):
            if len(s) > 12 or s.startswith("h") or s in written or not check_symbol(s):
                continue
            check_number(s, e["number"])
            written.add(s)
            lines.append(record(s, e["number"], patterson))
            lines.append(record(s, e["number"], fourier))

    header = [
        "# Vek.spg: space-group list of the installation.",
        "# Written by data/generate/make_vek_spg.py from " + os.path.basename(path) + " (CCP4 symmetry library,",
        "# Debian package libccp4-data) and, where noted, python3-gemmi.",
        "#",
        "# One entry per spelling of a space-group setting, two lines each:",
        "#   line 1: Patterson asymmetric unit, line 2: Fourier asymmetric unit.",
        "# Columns: 1-12 symbol (lower case, single blanks); 13-15 line count of",
        "#   the entry (2); 16-20 space-group number; 21-50 six limits min x,",
        "#   max x, min y, max y, min z, max z as denominators (2.0 = 1/2, 0.0 = 0);",
        "#   52-63 six counts of extra boundary planes (none are written).",
        "# The list ends with the record $$$$.",
        "#",
        "# Origin of the numbers:",
        "#   symbols and numbers: 'symbol xHM' and 'symbol old' of syminfo.lib,",
        "#     short monoclinic symbols from the b-unique full symbols;",
        "#   Fourier box: 'mapasu zero' of the setting in syminfo.lib;",
        "#   Patterson box: 'mapasu zero' of the setting whose Hall symbol is the",
        "#     setting's 'symbol patt' in syminfo.lib; for %d settings without such" % from_gemmi,
        "#     a setting, gemmi.find_asu_brick of the symmorphic centrosymmetric",
        "#     group of the setting's operators (python3-gemmi).",
        "#   Limits that are not 1/v with a one-decimal v are widened outwards.",
        "# Settings in rhombohedral axes and second origin choices are not listed;",
        "# a designation ending in :H or beginning with H is read as hexagonal R.",
        "#",
        "#",
        "#",
    ]
    assert len(header) == HEADER_LINES
    with open(os.path.join(DATA, "Vek.spg"), "w") as f:
        f.write("\n".join(header + lines + ["$$$$"]) + "\n")
    print("%d entries, %d lines" % (len(lines) // 2, len(lines)))


if __name__ == "__main__":
    main()
