// Residue codes of the viewer's models as amino acids or nucleotides: 1-21
// the standard amino acids, 22-26 the standard nucleotides, 500 a residue
// known as an amino acid by its C-alpha atom only, 600 one known as a
// nucleotide by its backbone atoms only.
#pragma once

namespace vek {

inline bool IsAminoAcidResidue(int code) { return code <= 21 || code == 500; }
inline bool IsNucleotideResidue(int code) { return (code >= 22 && code <= 26) || code == 600; }

} // namespace vek
