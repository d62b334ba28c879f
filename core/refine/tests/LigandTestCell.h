// A cubic P1 cell with the given species and their bond windows, for the
// ligand tests.
#pragma once

#include <initializer_list>
#include <string>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"

namespace vek {

struct LigandTestSpecies {
    const char* Symbol;
    int Z;
    float Radius;
};

inline void LigandTestCell(float edge, std::initializer_list<LigandTestSpecies> species) {
    ResetSymmetryState();
    CrystalData.Reset();
    float p[13] = {edge, edge, edge, 90, 90, 90};
    SetCell(p);
    SymmetryData.SetSymbol("p 1");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i{0, 0, 0}, status);
    int s = 0;
    for (const LigandTestSpecies& sp : species) {
        ++s;
        CrystalData.speciesZ(s) = sp.Z;
        CrystalData.speciesInCell(s) = 100;
        CrystalData.speciesCovRadius(s) = sp.Radius;
        CrystalData.speciesSymbol(s) = sp.Symbol;
        CrystalData.speciesValue(s) = static_cast<float>(sp.Z);
    }
    CrystalData.nSpecies = s;
    for (int i = 1; i <= s; ++i)
        for (int j = 1; j <= s; ++j) {
            const std::size_t k = static_cast<std::size_t>(((j - 1) * kMaxSpecies + (i - 1)) * 2);
            const float r = CrystalData.speciesCovRadius(i) + CrystalData.speciesCovRadius(j);
            CrystalData.bondLimits[k] = r - 0.3f;
            CrystalData.bondLimits[k + 1] = r + 0.25f;
        }
}

} // namespace vek
