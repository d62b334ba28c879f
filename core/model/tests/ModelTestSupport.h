// Small set-ups shared by the structure-model tests: a space group from
// its symbol, a cell, bond arrays from atom pairs and Cartesian copies.
#pragma once

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/Display2D.h"
#include "core/model/ModelRecords.h"
#include "core/model/StructureFiles.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace vek {

inline void UseGroup(const char* symbol) {
    SymmetryData.SetSymbol(symbol);
    SymmetryData.rhombohedralAxes = 0;
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    ASSERT_EQ(status, 0) << symbol;
}

inline void UseCell(float a, float b, float c, float al, float be, float ga) {
    const float p[13] = {a, b, c, al, be, ga, 0, 0, 0, 0, 0, 0, 0};
    SetCell(p);
}

inline BondArray Bonds(std::initializer_list<std::pair<int32_t, int32_t>> pairs) {
    BondArray b;
    for (const auto& [i, j] : pairs) b.push_back(MakeBond(i, j));
    return b;
}

// The atoms with their coordinates taken to Å in the display frame of the
// current cell.
inline AtomArray CartesianCopy(const AtomArray& atoms) {
    float cell[6];
    for (int k = 0; k < 6; ++k) cell[k] = CrystalData.cell(k + 1);
    Mat3f orth, frac;
    DisplayCellMatrices(cell, orth, frac);
    AtomArray cart = atoms;
    for (auto& a : cart) SetPosition(a, orth * PositionOf(a));
    return cart;
}

// Atoms at the given coordinates, every other field the default.
inline AtomArray AtomsAt(const std::vector<Vec3f>& xyz) {
    AtomArray atoms;
    for (const Vec3f& x : xyz) {
        AtomRecord a;
        SetPosition(a, x);
        atoms.push_back(a);
    }
    return atoms;
}

// The atoms of a fixture structure file (its cell, group and content set).
inline AtomArray ImportFixtureAtoms(const std::string& name) {
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/" + name, 0, atoms, bonds, false, status);
    EXPECT_EQ(status, 0) << name;
    return atoms;
}

// Species 1 carbon for the duration of a test.
// The species list of the cell content set to the given atomic numbers
// (species 1, 2, ...) for the object's lifetime.
class SpeciesList {
public:
    SpeciesList(std::initializer_list<int> z) : saved_(CrystalData.nSpecies), savedZ_(CrystalData.speciesZ) {
        CrystalData.nSpecies = static_cast<int32_t>(z.size());
        int k = 0;
        for (int x : z) CrystalData.speciesZ(++k) = x;
    }
    ~SpeciesList() {
        CrystalData.nSpecies = saved_;
        CrystalData.speciesZ = savedZ_;
    }
    SpeciesList(const SpeciesList&) = delete;
    SpeciesList& operator=(const SpeciesList&) = delete;

private:
    int32_t saved_;
    decltype(CrystalData.speciesZ) savedZ_;
};

class CarbonSpecies : public SpeciesList {
public:
    CarbonSpecies() : SpeciesList({6}) {}
};

} // namespace vek
