// The atom set Atomi: the arrays of the current structure model, one column
// per atom (N = AtomCapacity), the bond list and its companions (W = 3 x
// BondCapacity words), further atom lists (previous list, kept model and its
// backup, two geometry lists) and one column parallel to the Molcom display
// set (L = 30000). The number after each array is its position in the
// allocation order (and its status entry).
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

struct AtomiSet {
    AllocArray2<float> AtPosition;      // 1  5 x N: x, y, z, Z x 10000, site factor
    AllocArray2<float> AtXyzSu;         // 2  3 x N: uncertainties of x, y, z
    AllocArray1<int32_t> AtCode;        // 3  species x 10000 + serial; 0 without species
    AllocArray1<int32_t> AtLsqCode;     // 4  least-squares code (2 for an atom of the new-atom command)
    AllocArray1<int32_t> AtLabelNumber; // 5  running number within the species
    AllocArray1<float> AtBiso;          // 6  B (Å²)
    AllocArray1<Word4> AtColumn7;       // 7  saved with the model
    AllocArray1<Word4> AtColumn8;       // 8
    AllocArray2<float> AtAniso;         // 9  6 x N: 11, 12, 13, 22, 23, 33 (cross terms doubled)
    AllocArray2<Word4> AtColumn10;      // 10 4 x N
    AllocArray2<Word4> AtColumn11;      // 11 6 x N
    AllocArray1<Word4> AtColumn12;      // 12
    AllocArray1<int32_t> AtBondList;    // 13 W + 1: count b, then bond k at 3k-1, 3k, 3k+1
    AllocArray1<Word4> AtBondColumn14;  // 14 W + 1
    AllocArray1<int32_t> AtBondColumn15; // 15 W + 1: kept model's bond list
    AllocArray1<int32_t> AtBondColumn16; // 16 W + 1: backup's bond list
    AllocArray1<Word4> AtBondColumn17;  // 17 W + 1
    AllocArray1<Word4> AtBondColumn18;  // 18 W
    AllocArray1<Word4> AtBondColumn19;  // 19 W + 1
    AllocArray1<Word4> AtColumn20;      // 20
    AllocArray1<Word4> AtColumn21;      // 21
    AllocArray1<Word4> AtColumn22;      // 22
    AllocArray1<Word4> AtColumn23;      // 23
    AllocArray1<int32_t> AtMoleculeCode; // 24 species x 10000 + molecule number 1..9999; 0 without species
    AllocArray1<Word4> AtColumn25;      // 25
    AllocArray1<Word4> AtColumn26;      // 26
    AllocArray1<int32_t> AtSiteFlag;    // 27 0: not a site; GUI column code 4
    TextColumn AtLabel{16};             // 28
    AllocArray2<float> AtOldPosition;   // 29 5 x N: previous atom list
    AllocArray1<int32_t> AtOldCode;     // 30
    AllocArray1<Word4> AtOldColumn31;   // 31 isotropic values
    TextColumn AtOldLabel{16};          // 32
    AllocArray2<float> AtKeptPosition;  // 33 5 x N: kept model
    AllocArray1<Word4> AtKeptColumn34;  // 34 codes
    AllocArray1<Word4> AtKeptColumn35;  // 35 per-atom integers
    AllocArray1<Word4> AtKeptColumn36;  // 36 isotropic values
    TextColumn AtKeptLabel{16};         // 37
    AllocArray2<float> AtBackupPosition; // 38 5 x N: backup of the kept model
    AllocArray1<Word4> AtBackupColumn39; // 39 codes
    AllocArray1<Word4> AtBackupColumn40; // 40 per-atom integers
    AllocArray1<Word4> AtBackupColumn41; // 41 isotropic values
    TextColumn AtBackupLabel{16};       // 42
    AllocArray1<Word4> AtColumn43;      // 43
    AllocArray2<Word4> AtColumn44;      // 44 4 x N
    AllocArray1<Word4> AtColumn45;      // 45
    AllocArray1<Word4> AtColumn46;      // 46
    AllocArray1<Word4> AtColumn47;      // 47
    AllocArray1<Word4> AtColumn48;      // 48
    AllocArray1<Word4> AtColumn49;      // 49
    AllocArray1<Word4> AtColumn50;      // 50
    AllocArray1<Word4> AtColumn51;      // 51
    AllocArray1<Word4> AtColumn52;      // 52
    AllocArray1<Word4> AtColumn53;      // 53
    AllocArray1<Word4> AtColumn54;      // 54
    AllocArray1<int32_t> AtThermalKind; // 55 1 anisotropic, 2 isotropic
    AllocArray3<float> AtUij;           // 56 3 x 3 x N
    AllocArray2<Word4> AtColumn57;      // 57 3 x N
    AllocArray3<Word4> AtColumn58;      // 58 3 x 3 x N
    AllocArray2<Word4> AtColumn59;      // 59 5 x N
    AllocArray1<float> AtOccupancy;     // 60
    AllocArray1<int32_t> AtDrawStructure; // 61 L: per display entry; GUI column code 3
    TextColumn AtGeomLabel{16};         // 62
    AllocArray1<Word4> AtGeomColumn63;  // 63
    AllocArray2<float> AtGeomPosition;  // 64 5 x N
    AllocArray2<Word4> AtGeomColumn65;  // 65 3 x N
    AllocArray1<Word4> AtGeomColumn66;  // 66
    AllocArray1<Word4> AtColumn67;      // 67
    TextColumn AtGeom2Label{16};        // 68
    AllocArray1<Word4> AtGeom2Column69; // 69
    AllocArray2<float> AtGeom2Position; // 70 5 x N
    AllocArray2<Word4> AtGeom2Column71; // 71 3 x N
    AllocArray1<Word4> AtGeom2Column72; // 72
    AllocArray2<float> AtSfTable1;      // 73 5 x N, only while StructureKindCode is 0
    AllocArray2<float> AtSfTable2;      // 74
    AllocArray2<float> AtSfTable3;      // 75
    AllocArray2<float> AtSfTable4;      // 76
    AllocArray2<float> AtSfTable5;      // 77
    AllocArray2<Word4> AtNeutronTable;  // 78 5 x N, only for neutron data

    std::array<int32_t, 100> Status{};

    bool Exists() const { return AtPosition.allocated(); }
    // Atom capacity of the arrays (columns of AtPosition).
    int64_t Columns() const { return AtPosition.allocated() ? static_cast<int64_t>(AtPosition.cols()) : 0; }
    // Bond words W the bond arrays hold.
    int64_t BondWords() const { return AtBondList.allocated() ? static_cast<int64_t>(AtBondList.size()) - 1 : 0; }
};
extern AtomiSet Atomi;

// Capacities computed from the crystal data for a mode of AllocAtomi.
struct AtomCapacities {
    int32_t N = 0; // atoms
    int32_t M = 0; // bonds
    int32_t W = 0; // bond words, 3 M
};
AtomCapacities AtomiCapacities(int32_t mode);

// Mode > 1: release. Modes 0 and 1: size from the asymmetric-unit content;
// negative modes: size from AtomCount; then create, grow or reset.
void AllocAtomi(int32_t mode);
// Creates every array that does not exist (bond words w). Called only by
// AllocAtomi.
void AllocAtomiArrays(int32_t w, int32_t structureKindCode, int32_t radiationKind);
// Creates the first ZubiModel and Connectivity arrays. Called only by
// AllocAtomi.
void AllocModelRecords();

} // namespace vek
