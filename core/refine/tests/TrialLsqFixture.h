// Reader of the trial least-squares reference sets (fixtures lsq_*.txt,
// written by core/refine/generate/trial_lsq_reference.py): it sets the
// cell, the space group (from the installation's Vek.spg) and the species
// of CrystalData, and returns the atoms, the reflections and the R of the
// model.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/KeptModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/Messages.h"

namespace vek {

// The blocks the least-squares core reads, at their start values, with the
// atom and reflection sets released.
inline void ResetLsqCoreBlocks() {
    ThrowOnFatalStop();
    ResetSymmetryState();
    CrystalData.Reset();
    ResetReflectionBlocks();
    LsqCycleState.Reset();
    LsqCoreHooks.Reset();
    AtomCounts.Reset();
    ImportState.Reset();
    KeptModel.Reset();
    AllocAtomi(2);
    AllocRiflessi(2);
}

struct TrialLsqReflection {
    int h = 0, k = 0, l = 0;
    float fo = 0, s2 = 0, fc = 0, phase = 0; // fc, phase: cctbx's, degrees
};

struct TrialLsqFile {
    float r = 0;                             // R of the model
    std::vector<std::array<float, 4>> atoms; // x, y, z, B
    std::vector<int> species;                // index into CrystalData's species
    std::vector<float> occupancy;
    std::vector<TrialLsqReflection> reflections;
};

inline TrialLsqFile ReadTrialLsqFile(const std::string& name) {
    TrialLsqFile f;
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        s >> word;
        if (word == "cell") {
            float p[13] = {};
            for (int k = 0; k < 6; ++k)
                s >> p[k];
            SetSpaceGroupTablePath(std::string(VEK_TEST_DIR) + "/../../../data/Vek.spg");
            SpecialPositionTolerance = 0.6f;
            SetCell(p);
        } else if (word == "symbol") {
            std::string rest;
            std::getline(s, rest);
            SymmetryData.SetSymbol(rest.substr(1));
            int status = 0;
            InterpretSpaceGroupSymbol(status);
            EXPECT_EQ(status, 0);
            SetUpSymmetryTables();
            metricMarker = -1;
            SetupCellMetric();
        } else if (word == "reference_r") {
            s >> f.r;
        } else if (word == "species") {
            int n = 0;
            s >> n;
            CrystalData.nSpecies = n;
            for (int j = 1; j <= n; ++j) {
                std::getline(in, line);
                std::istringstream t(line);
                std::string sym;
                t >> sym >> CrystalData.speciesZ(j) >> CrystalData.speciesInCell(j);
                sym.resize(4, ' ');
                CrystalData.speciesSymbol(j) = sym;
                for (std::size_t k = 0; k < 4; ++k)
                    t >> CrystalData.speciesA(j)[k];
                for (std::size_t k = 0; k < 4; ++k)
                    t >> CrystalData.speciesB(j)[k];
                t >> CrystalData.speciesC(j);
                CrystalData.speciesCovRadius(j) = CrystalData.speciesZ(j) == 1 ? 0.3f : 0.75f;
            }
        } else if (word == "atoms") {
            int n = 0;
            s >> n;
            for (int i = 0; i < n; ++i) {
                std::getline(in, line);
                std::istringstream t(line);
                std::string label;
                int sp = 0;
                std::array<float, 4> a{};
                float occ = 1;
                t >> label >> sp >> a[0] >> a[1] >> a[2] >> a[3] >> occ;
                f.atoms.push_back(a);
                f.species.push_back(sp);
                f.occupancy.push_back(occ);
            }
        } else if (word == "reflections") {
            int n = 0;
            s >> n;
            for (int i = 0; i < n; ++i) {
                std::getline(in, line);
                std::istringstream t(line);
                TrialLsqReflection r;
                t >> r.h >> r.k >> r.l >> r.fo >> r.s2 >> r.fc >> r.phase;
                f.reflections.push_back(r);
            }
        }
    }
    return f;
}

} // namespace vek
