// Structure files: the kind of a file by its extension, and the one import
// that turns a file of any kind into atoms and bonds and settles the run's
// cell, space group and cell content.
#pragma once

#include "core/model/ModelRecords.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct PdbResidueOutputs;

enum StructureFileKindCode : int {
    KindUnknown = 0,
    KindCif = 1,        // .cif
    KindPdb = 2,        // .pdb .ent
    KindShelx = 3,      // .res .ins
    KindFractional = 4, // .fra .frac
    KindXyz = 5,        // .xyz
    KindZMatrix = 6,    // .zmt .fh .fhz
    KindMol = 7,        // .mol
    KindMol2 = 8,       // .mol2 .ml2
    KindMopac = 9,      // .mop
    KindPov = 10,       // .pov (written only)
    KindLog = 11,       // .log
    KindOut = 12,       // .out
};

// The kind of a file from the text after the last '.' of its name (cut at
// the first NUL and the last non-blank, case ignored); 0 for a name
// without extension or with an unknown one.
int FileKindFromExtension(std::string_view name);

// The two options of the bond search that the last import left: angle
// checking and regrouping. Every import sets both on; a model of more than
// 500 atoms, or a PDB model, turns them off.
struct FindBondsOptionsBlock {
    bool AngleCheck = true;
    bool Regroup = true;
};
extern FindBondsOptionsBlock FindBondsOptions;

// The choice among the data blocks of a CIF file that hold atoms, offered
// when the program runs with its window: title, message, one item per
// block; returns the item chosen (1-based), or 0 for the first. The GUI
// installs it; without it the first block with atoms is taken.
using ListChoice = std::function<int(const std::string& title, const std::string& message,
                                     const std::vector<std::string>& items)>;
void SetCifBlockChoice(ListChoice choice);

// Reads the file (kind 0: by its extension) into atomsOut and bondsOut,
// which are replaced (emptied when the file yields no atom). The run's cell
// stands when it is given by the user (or, with trustCell and a CIF file,
// when it merely holds six positive parameters); otherwise the file's cell
// becomes current. The file's space group becomes current unless one is
// given. The cell content is rebuilt from the atoms' elements and their
// species codes set against it; bonds, labels, displacement parameters,
// site factors and occupancies are completed as each kind needs. status 0,
// or 1 after the error was reported (file, reader, a cell that differs from
// the previous one by more than 1 %); the previous cell is then restored.
// With residues, a PDB file also gives each atom's residue, chain and
// alternate location, its labels in residue form and the HELIX and SHEET
// ranges (PdbImport.h); other kinds leave them empty.
void ImportStructureFile(const std::string& name, int kind, AtomArray& atomsOut, BondArray& bondsOut, bool trustCell,
                         int& status, PdbResidueOutputs* residues = nullptr);

// Reads the file as above (trusting a current cell) and appends its atoms
// and its bonds (renumbered after the atoms already there). The atoms
// already there take species codes against the new cell content (0 for an
// element it lacks). On failure the set is untouched.
void AppendStructureFile(const std::string& name, AtomArray& atoms, BondArray& bonds, int& status);

} // namespace vek
