// Structure files: their kind by extension, and reading one into atom and
// bond arrays with its cell and space group.
#pragma once

#include "core/model/ModelRecords.h"

#include <array>
#include <string>
#include <string_view>

namespace vek {

enum StructureFileKindCode : int {
    KindUnknown = 0,
    KindShelx = 1,     // .res .ins
    KindPdb = 2,       // .pdb .ent
    KindFractional = 3, // .fra .frac
    KindCif = 4,       // .cif
    KindXyz = 5,       // .xyz
    KindZMatrix = 6,   // .zmt
    KindFh = 7,        // .fh .fhz
    KindMopac = 8,     // .mop
    KindMol = 9,       // .mol
    KindMol2 = 10,     // .mol2 .ml2
    KindPov = 11,      // .pov
    KindLog = 12,      // .log .out
};

// The kind of a structure file from its extension (case ignored); 0 for an
// unknown one.
int StructureFileKind(std::string_view file);

// The crystal a structure file gives with its model.
struct StructureFileCrystal {
    std::array<float, 6> cell{};   // a, b, c (Å), alpha, beta, gamma; zero when the file has none
    std::string spaceGroup;        // symbol when the file names one
};

// Reads the file into fresh atom and bond arrays. status 0, or -1 after a
// message naming the file (unknown kind, a kind this build does not read,
// a file that cannot be read, no atoms, no cell for orthogonal
// coordinates). The arrays are left as they were on failure.
void ImportStructureFile(const std::string& file, AtomArray& atoms, BondArray& bonds, StructureFileCrystal& crystal,
                         int& status);

// Reads the file and appends its atoms and bonds (bond atom numbers moved
// past the atoms already there). On failure the arrays are unchanged.
void MergeStructureFile(const std::string& file, AtomArray& atoms, BondArray& bonds, int& status);

} // namespace vek
