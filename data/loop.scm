;; Korvan: template of the Coot script that builds loops.
;; starting version: no tables yet; filled by the procedure that reads it
