;; Korvan: template of the Coot script that adds residues to a model.
;; starting version: no tables yet; filled by the procedure that reads it
