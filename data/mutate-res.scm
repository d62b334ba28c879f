;; Korvan: template of the Coot script that mutates residues of a model.
;; starting version: no tables yet; filled by the procedure that reads it
