// Fixtures of the space-group determination tests: "# cell a b c al be ga"
// header lines and "h k l F sigF" lines into the cell and SgDetInput; the
// determination's state reset before each test.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "ReflTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"

namespace refltest {

// False when the file is missing or holds no reflection.
inline bool LoadSgDetFixture(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    vek::SgDetInput.Reset();
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# cell", 0) == 0) {
            float p[13] = {};
            std::istringstream s(line.substr(6));
            for (int i = 0; i < 6; ++i) s >> p[i];
            vek::SetCell(p);
        } else if (!line.empty() && line[0] != '#') {
            vek::SgDetReflection r;
            std::istringstream s(line);
            s >> r.h >> r.k >> r.l >> r.F >> r.sigF;
            vek::SgDetInput.refl.push_back(r);
        }
    }
    vek::SgDetUpdateLimits();
    return !vek::SgDetInput.refl.empty();
}

// Symmetry, crystal data, reflection blocks and the determination's blocks
// reset; the built-in normaliser and Laue choice, the installed space-group
// table and the reflection-condition tables.
inline void ResetSgDetState() {
    vek::ResetSymmetryState();
    vek::CrystalData.Reset();
    vek::ResetReflectionBlocks();
    vek::SgDet.Reset();
    vek::ClassStats.Reset();
    vek::ExtinctionList.Reset();
    vek::PseudoClasses.Reset();
    vek::TwinResults.Reset();
    vek::SetSgDetNormaliser({});
    vek::SetLaueChooser({});
    vek::SetSpaceGroupTablePath(InstalledData("Vek.spg"));
    vek::FillReflectionConditionTables();
}

// The determination from a reset state, with the listing captured.
class SgDetFixture : public ListingCapture {
protected:
    void SetUp() override {
        ResetSgDetState();
        ListingCapture::SetUp();
    }
};

} // namespace refltest
