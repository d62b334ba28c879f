// Readers of the structure files without symmetry or with a cell only:
// free fractional-coordinate lists (.fra, .frac), XYZ, MDL Molfile (V2000),
// Tripos mol2, Z-matrix and MOPAC input; the internal-to-Cartesian
// conversion of Z-matrices; the XYZ and fractional-coordinate writers.
//
// Every reader takes the file at its first line, clears err on entry, sets
// err with "Error on reading line ..." at the first line it cannot read and
// stops there. Atoms come back with fractional coordinates (in the cell
// given, or in the file's own cell where the reader says so), the label,
// ZCode = 10000 x atomic number (0 when the label is no element symbol)
// and Biso = kBNotGiven unless the file gives it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"
#include "core/model/TextFile.h"
#include "core/util/ErrorRecord.h"

namespace vek {

inline constexpr float kBNotGiven = -999.0f;

// Labelled list: label x y z [B [occupancy]] per line; lines beginning
// with '>' or '!' are comments. bGiven / occGiven: every line had them.
void ImportFractionalList(TextFile& file, AtomArray& atoms, bool& bGiven, bool& occGiven, ERROR_TYPE& err);
// Title line, cell line, then element symbol and x y z per line. With
// cellKnown the coordinates are moved into the given cell; otherwise the
// cell becomes the file's.
void ImportFractionalCellList(TextFile& file, CellParams& cell, bool cellKnown, AtomArray& atoms, ERROR_TYPE& err);

void ReadXyzFile(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err);
// Molfile V2000: bonds with their orders (1, 2 for double and aromatic
// types, 3 triple).
void ReadMolFile(TextFile& file, const CellParams& cell, AtomArray& atoms, BondArray& bonds, ERROR_TYPE& err);
// mol2: Cartesian coordinates (Å) are returned as they stand; cell and
// space-group number and setting from the CRYSIN record (10 Å cube and
// number 0 without one).
void ReadMol2File(TextFile& file, AtomArray& atoms, BondArray& bonds, int& spaceGroupNumber, int& setting,
                  CellParams& cell, ERROR_TYPE& err);

// Angle in (-180, 180].
float NormaliseTorsion(float angle);
// values: per atom distance, angle, torsion (degrees) in, Cartesian x, y,
// z (Å) out; refs: per atom the atoms of the distance, angle and torsion.
// Torsion phi is the dihedral angle atom-r1-r2-r3 (IUPAC sign).
void ZmtToCartesian(int n, std::vector<std::array<float, 3>>& values, std::vector<std::array<int, 3>>& refs);
void ReadZmtFile(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err);
void ReadMopacZmt(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err);
void ReadMopacCartesian(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err);

// Fractionalisation matrix of the cell, its nine elements row by row.
std::array<float, 9> FracMatrixRowwise(const CellParams& cell);

// Writers; false when the file cannot be written.
bool WriteXyzFile(const std::string& path, const AtomArray& atoms, const CellParams& cell, const std::string& title);
// MOPAC input with Cartesian coordinates, every one marked for
// optimisation.
bool WriteMopacFile(const std::string& path, const AtomArray& atoms, const CellParams& cell, const std::string& title);
bool WriteFraFile(const std::string& path, const AtomArray& atoms, const CellParams& cell, const std::string& title);

} // namespace vek
