// Tables derived from the operators of the current space group: the
// structure-seminvariant class, the allowed origin translations, the
// compact rotation form, the cell metric with the polar-axis code, the
// expanded operator list and the operator texts.
#pragma once

#include <string>

namespace vek {

// Chooses the seminvariant class for a point-group table entry (1..45),
// crystal system and parser lattice code (p 1, a 2, b 3, c 4, f 5, i 6,
// r 7) and stores its texts and matrix in SymmetryData. Returns the class.
int ChooseSeminvariantClass(int pointGroupEntry, int crystalSystem, int parserLatticeCode);
// Stores the texts and matrix of class 1..18.
void StoreSeminvariantClass(int cls);

// Allowed origin translations from crystal system, lattice type, centre,
// polar-axis code and seminvariant matrix.
void SetOriginTranslations();
// Fallback: every combination of 0 and 1/2 on the non-polar axes, 256 on
// the polar ones; records the per-axis code (2 polar, 1 not).
void StandardOriginTranslations();

// Compact rotation form and translation triples of operators 1..opCount;
// returns opCount.
int CompactSymmetryRotations();
// The rotation matrices of the symmetry tables rebuilt from the compact
// form of operators 1..opCount.
void RotationMatricesFromCompact();

// Cell metric, lattice-point count and polar-axis code from the crystal
// data cell; does nothing while metricMarker is positive.
void SetupCellMetric();

// Negations (centrosymmetric) and centring copies of operators 1..opCount,
// then the operator texts.
void ExpandOperatorList();
// Texts "x,-y,1/2+z" of general positions 1..generalPositionCount.
void BuildOperatorTexts();
// One operator text in the form of BuildOperatorTexts.
std::string OperatorTextOf(int op);

} // namespace vek
