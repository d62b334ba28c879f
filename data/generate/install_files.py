#!/usr/bin/python3
"""Writes the installation data files whose content is the project's own or
whose content a later part of the program defines: the help page, the help
and message files, the Coot script templates, and the starting versions of
the CIF template, the PostScript prolog, the rotation file and the
extinction groups (the hetero-group table is make_hetero.py's, the
density-histogram library make_hist_lib.py's).

Each file says in its first lines what it is and where its content comes
from. A file marked "starting version" holds no tables yet: the part of the
program that reads it fills it (see docs/PENDING.md).

Run from the repository root:  /usr/bin/python3 data/generate/install_files.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)


def write(name, text):
    with open(os.path.join(DATA, name), "w", encoding="ascii", newline="\n") as f:
        f.write(text)


PENDING = "starting version: no tables yet; filled by the procedure that reads it"

FILES = {
    # The workbench's help page (display name + ".htm").
    "Korvan.htm": """<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>Korvan help</title></head>
<body>
<h1>Korvan</h1>
<p>Korvan determines crystal structures from diffraction data. It is started
with a directives file and, optionally, the name of the listing:</p>
<pre>korvan [--sub] [--nocfg] job.vek [job.out]</pre>
<p>A directives file is made of sections, each opened by a line that begins
with "%" and a section word (%job, %structure, %data, %phase, %end ...).
Lines beginning with "&gt;" are comments, and "!" starts a comment anywhere
in a line. The run ends at %end or %continue.</p>
<p>The listing (job.out) records every step of the run; the start-up log
Korvan.log in the home directory keeps what happens before the listing
opens.</p>
</body>
</html>
""",
    # Help and message files of the program family (plain text).
    "PirnWare.hlp": """Korvan help file
Start the program with a directives file:  korvan job.vek [job.out]
The run's listing is job.out; the start-up log is Korvan.log in the home directory.
""",
    "PirnWare.msg": """Korvan message file
""",
    # Coot script templates of the model completion (project's own scripts).
    "mutate-res.scm": """;; Korvan: template of the Coot script that mutates residues of a model.
;; %s
""" % PENDING,
    "add-res.scm": """;; Korvan: template of the Coot script that adds residues to a model.
;; %s
""" % PENDING,
    "loop.scm": """;; Korvan: template of the Coot script that builds loops.
;; %s
""" % PENDING,
    # CIF template of the CIF writer: a comment is valid CIF.
    "Vek.cif": """# Korvan CIF template
# %s
""" % PENDING,
    # PostScript prolog of the ellipsoid plot.
    "Vek.ps": """%%!PS-Adobe-2.0
%% Korvan PostScript prolog
%% %s
""" % PENDING,
    "Vek.rot": """Korvan rotation data
%s
""" % PENDING,
    # Default groups (residue library) file, copied by the workbench into
    # the user's configuration directory when it creates its configuration.
    "Vek.gru": """Korvan groups file
%s
""" % PENDING,
}

if __name__ == "__main__":
    for name, text in FILES.items():
        write(name, text)
