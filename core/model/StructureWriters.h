// Writers of a structure model in the exchange formats that the import
// reads back: CIF, SHELX instruction file, PDB, MDL Molfile (V2000) and
// Z-matrix. Atoms come with fractional coordinates in the given cell;
// species symbols are those of the run's species list ("Q" for an atom
// without species). Each writer creates (or rewrites) its file and answers
// false when the file cannot be created or written, so that its caller can
// say so; nothing is written then.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/crystal/CellContents.h"
#include "core/crystal/SpaceGroupRecord.h"
#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"
#include "core/util/ErrorRecord.h"

namespace vek {

// The text of the radiation for _diffrn_radiation_type: "neutron",
// "electron", or for X-rays the quoted name of the characteristic line
// within 0.00001 Å of the wavelength ("?" otherwise or without one).
std::string RadiationTypeText(int radiationKind, float wavelength);

// What the CIF writer takes beside the atoms.
struct CifWriteInputs {
    CellParams Cell{};
    std::string Program;                 // _audit_creation_method
    const SpaceGroupRecord* Group = nullptr;
    ContentList Content;                 // the _atom_type_ loop
    std::string Title;                   // first line "# title" (a rule without one)
    int RadiationKind = 0;               // 0 X-ray, 1 neutron, 2 electron
    float Wavelength = 0;                // Å; 0 not known
    const BondArray* Bonds = nullptr;    // the _geom_ loops when given
    const std::array<float, 6>* CellSu = nullptr; // cell with uncertainties when given
};
// One data block "data_global": atom types, cell, radiation, symmetry,
// atom sites, anisotropic U and, with bonds, the bond, angle and torsion
// loops.
bool WriteCifFile(const std::string& file, const AtomArray& atoms, const CifWriteInputs& in);

// SHELX instruction file: TITL, CELL, ZERR, LATT/SYMM, SFAC, UNIT, the
// atoms (each followed by its bonded hydrogens) and END. Atoms of atomic
// number below 2 are written only as hydrogens bonded to another atom.
bool SaveShelxFile(const std::string& file, const AtomArray& atoms, const BondArray& bonds, const CellParams& cell,
                   const std::array<float, 6>& cellSu, const SpaceGroupRecord& group, float wavelength,
                   const ContentList& content, const std::string& title);
// The SFAC order of a content list: carbon, hydrogen, then the others in
// list order (positions in the list, from 1).
std::vector<int> ShelxElementOrder(const ContentList& content);

// Minimal PDB file: HEADER, CRYST1, SCALE1-3, one HETATM per atom (residue
// UNK 1, Cartesian Å), one CONECT per bond, END.
bool SavePdbFile(const std::string& file, const AtomArray& atoms, const CellParams& cell, const BondArray& bonds,
                 const std::string& symbol);

// V2000 Molfile with Cartesian coordinates and the bond orders assigned
// from the geometry. More than 999 atoms or bonds: the error in err and a
// file of the three header lines.
bool WriteMolFile(const std::string& file, const CellParams& cell, const AtomArray& atoms, const BondArray& bonds,
                  const std::string& program, ERROR_TYPE& err);

// Reference atoms (n x 3) and values (distance Å, angle and torsion in
// degrees) of every atom of a Cartesian model, chosen along the bonds.
void BuildInternalCoordinates(const AtomArray& cartesian, const BondArray& bonds, std::vector<std::array<int, 3>>& refs,
                              std::vector<std::array<float, 3>>& values);
// Z-matrix file in the layout the Z-matrix reader takes; isolated atoms
// are first bonded to their nearest atom. One "leg=" line per bond goes to
// the listing.
bool WriteZmtFile(const std::string& file, const AtomArray& atoms, const BondArray& bonds, const CellParams& cell);

} // namespace vek
