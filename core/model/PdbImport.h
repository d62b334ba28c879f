// The PDB coordinate file reader of the structure import: ATOM and HETATM
// records with their residues, the cell and space group of CRYST1, the
// SCALE matrix, CONECT bonds, and the HELIX and SHEET ranges for the
// viewer's protein display.
#pragma once

#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"
#include "core/util/ErrorRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// One per atom, in atom order.
struct PdbResidueInfo {
    char AltLoc = ' ';                 // upper case; blank when none
    std::string ResidueName = "   ";   // 3 characters, left-adjusted
    char Chain = ' ';
    int32_t ResidueNumber = 0;         // 0 when not readable
    char RecordKind = ' ';             // 'A' ATOM, 'H' HETATM
};

// One HELIX ('H') or SHEET strand ('S') record.
struct SecondaryStructureRecord {
    char Kind = ' ';
    char Chain = ' ';
    int32_t FirstResidue = 0, LastResidue = 0;
};

// The three optional outputs of the reader, asked for together.
struct PdbResidueOutputs {
    std::vector<PdbResidueInfo> Residues;
    int32_t HelixSheetCount = 0;
    std::vector<SecondaryStructureRecord> HelixSheet;
};

// Reads the file. cell stays as given when cellKnown; otherwise it becomes
// the CRYST1 cell, or 1, 1, 1, 90, 90, 90 without one (the coordinates then
// stay Cartesian). Coordinates are fractional from the SCALE rows when all
// three were read, else from the caller's known cell, else from the CRYST1
// cell. Atom labels are the atom names; with residue outputs they become
// name_residue_number_chain (CA_ALA_12_A, CA/B_ALA_12_A for alternate
// location B), cut to 16 characters, and atoms without chain get one (HOH
// "W", standard residues "A", each hetero group its own letter after the
// highest chain used). bondsRead is true when more CONECT partners than
// half the atoms were accepted; bonds then hold them. err is cleared at
// entry; a file without ATOM or HETATM lines, or an unreadable CRYST1 field,
// serial or coordinate, sets it (the message is shown at once and names
// the file and the line) and the atoms read so far are kept.
void ImportPdbFile(const std::string& file, CellParams& cell, bool cellKnown, AtomArray& atoms, BondArray& bonds,
                   bool& bondsRead, std::string& symbol, ERROR_TYPE& err, PdbResidueOutputs* residues = nullptr);

// Position (from 1) of the first atom with the serial number; 0 when none.
int FindAtomBySerial(const std::vector<int32_t>& serials, int32_t serial);

// Sets the record array to n records (defaults for new ones), keeping the
// old ones when asked.
void ResizeSecondaryStructureArray(std::vector<SecondaryStructureRecord>& array, int n, bool keep);

// True when a residue name is one of the standard residues (amino acids,
// nucleotides, MSE, CBR; case ignored).
bool IsStandardPdbResidue(const std::string& name);

// True when some atom lies in a standard residue: the model is a
// macromolecule.
bool PdbResiduesFound(const std::vector<PdbResidueInfo>& residues);

// The structure code of every atom from the HELIX and SHEET ranges: the
// record's kind ('H' or 'S') for an atom of its chain (a blank chain read
// as 'A') whose residue number lies in the range, 'W' for an atom without
// residue name, blank otherwise.
std::vector<char> PdbStructureCodes(const PdbResidueOutputs& residues);

} // namespace vek
