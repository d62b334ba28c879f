// The least-squares stage of a trial on sucrose and thpp: observed amplitudes with
// the model's phases spoilt by 40 degrees of random error, Fourier
// recycling with refinement steps, the model found again.
#include "core/refine/LsqCycle.h"
#include "TrialLsqFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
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
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/refine/BestTrials.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

using Z = std::size_t;

struct Reflection {
    int h, k, l;
    float fo, s2, fc, phase, e;
};

class LsqCycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        quiet_ = std::tmpfile();
        AttachUnit(6, quiet_);
        ResetLsqCoreBlocks();
        FourierSetup.Reset();
        PeakSearchSettings.Reset();
    }
    void TearDown() override {
        AllocAtomi(2);
        AllocRiflessi(2);
        AllocMappa(2);
        PeakSearchSettings.Reset();
        SetSpaceGroupTablePath("");
        AttachUnit(6, nullptr);
        std::fclose(quiet_);
    }
    std::FILE* quiet_ = nullptr;
    std::vector<std::array<float, 3>> model_;
    std::vector<int> species_;
};

// Nearest image of a model atom among the peaks (Å), and that peak.
float NearestPeak(const std::array<float, 3>& a, int* which = nullptr) {
    float best = 99;
    for (int n = 1; n <= SymmetryData.generalPositionCount; ++n) {
        const Vec3f y = ApplySymmetryOperator(n, a[0], a[1], a[2]);
        for (int i = 1; i <= AtomCounts.AtomCount; ++i) {
            const Vec3f p(Atomi.AtPosition(1, static_cast<Z>(i)),
                          Atomi.AtPosition(2, static_cast<Z>(i)),
                          Atomi.AtPosition(3, static_cast<Z>(i)));
            Vec3f diff;
            const float d = ShortestDistance(y, p, diff);
            if (d < best) {
                best = d;
                if (which != nullptr)
                    *which = i;
            }
        }
    }
    return best;
}

TEST_F(LsqCycleTest, TrialPhasesWithFortyDegreesErrorRefineToTheModel) {
    // Sucrose: every atom found and labelled. Thpp: every atom but the minor
    // disorder component (C7B, occupancy 0.12); carbon and nitrogen peaks are
    // told apart by their heights only, so some nitrogens end as carbon.
    struct Set {
        const char* name;
        int near, labelled;
    };
    for (const Set set : {Set{"lsq_sucrose.txt", 23, 23}, Set{"lsq_thpp.txt", 16, 12}}) {
        const char* name = set.name;
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        model_.clear();
        species_.clear();
        const TrialLsqFile file = ReadTrialLsqFile(name);
        for (std::size_t k = 0; k < file.atoms.size(); ++k) {
            model_.push_back({file.atoms[k][0], file.atoms[k][1], file.atoms[k][2]});
            species_.push_back(file.species[k]);
        }
        std::vector<Reflection> refl;
        for (const auto& x : file.reflections)
            refl.push_back({x.h, x.k, x.l, x.fo, x.s2, x.fc, x.phase, 0});
        // E from the cell content with B = 3, scaled to <E^2> = 1, the
        // reflections in order of decreasing E.
        double mean = 0;
        for (Reflection& r : refl) {
            double sigma = 0;
            for (int j = 1; j <= CrystalData.nSpecies; ++j) {
                FormFactorCoefficients c;
                for (int k = 0; k < 4; ++k)
                    c.a[k] = CrystalData.speciesA(j)[static_cast<Z>(k)],
                    c.b[k] = CrystalData.speciesB(j)[static_cast<Z>(k)];
                c.c = CrystalData.speciesC(j);
                const double f = ScatteringFactor(c, r.s2);
                sigma += CrystalData.speciesInCell(j) * f * f;
            }
            r.e = static_cast<float>(r.fo / std::sqrt(sigma * std::exp(-6.0 * r.s2)));
            mean += static_cast<double>(r.e) * r.e;
        }
        mean /= static_cast<double>(refl.size());
        for (Reflection& r : refl)
            r.e = static_cast<float>(r.e / std::sqrt(mean));
        std::stable_sort(refl.begin(), refl.end(),
                         [](const Reflection& a, const Reflection& b) { return a.e > b.e; });
        std::mt19937 gen(5);
        std::uniform_real_distribution<float> err(-40.0f, 40.0f);
        const int nr = static_cast<int>(refl.size());
        ReflectionStoreSize.nreflDim = nr;
        ReflectionCounts.nrefl = nr;
        ReflectionCounts.WilsonB = 3.0f;
        ReflectionCounts.SizeClass = 2;
        AllocRiflessi(1);
        for (int i = 1; i <= nr; ++i) {
            const Reflection& r = refl[static_cast<Z>(i - 1)];
            const Z iz = static_cast<Z>(i);
            Riflessi.hkl(1, iz) = r.h, Riflessi.hkl(2, iz) = r.k, Riflessi.hkl(3, iz) = r.l;
            for (int k = 0; k < 3; ++k)
                ReflectionCounts.HklMax[k] =
                    std::max(ReflectionCounts.HklMax[k], std::abs(k == 0   ? r.h
                                                                  : k == 1 ? r.k
                                                                           : r.l));
            Riflessi.fObs(iz) = r.fo;
            Riflessi.sinTheta2(iz) = r.s2;
            Riflessi.eObs(iz) = r.e;
            Riflessi.epsilon(iz) = 1.0f;
            Riflessi.reflList(iz) = i;
            float phase = std::fmod(r.phase + err(gen) + 720.0f, 360.0f);
            int deg = static_cast<int>(std::lround(phase)) % 360;
            Riflessi.phaseCurrent(iz) = deg == 0 ? 360 : deg;
            Riflessi.phaseWeight(iz) = 0.8f;
        }
        // The map grid and the peak search.
        const int atoms = static_cast<int>(file.atoms.size());
        ImportState.AtomsPerAsu = static_cast<float>(atoms);
        AllocAtomi(1);
        MapModule.GridStep = -0.3f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        MapModule.MapGridMode = 1;
        int32_t control = 0;
        SetUpFourier(control);
        MapModule.MapGridMode = 0;
        FourierSetup.ExpectedAtoms = atoms;
        FourierSetup.PeakCountTable[0] = static_cast<float>(atoms);
        PeakSearchSettings.StructureSizeClass = 2;

        auto& L = LsqCycleState;
        L.TrialReflections = nr;
        L.TrialNumber = 1;
        L.MaxSteps = 30;
        L.MinimumAtomCount = atoms - 3;
        L.PrintLevel = 2;
        // The phase error of the refined trial against the reference, asked
        // with the trial number as its label over the trial's reflections.
        static std::vector<std::array<int, 3>> asked;
        asked.clear();
        LsqCoreHooks.PhaseErrorVsReference = [](int label, int n, int flag, float& e1, float& e2) {
            asked.push_back({label, n, flag});
            e1 = e2 = 0;
        };
        int32_t status = 0, passes = 1, stop = 0;
        float r = 0, figure = 0;
        DiagonalLsqCycles(status, passes, r, figure, 1, stop);
        ASSERT_EQ(status, 0);
        EXPECT_NE(std::find(asked.begin(), asked.end(), std::array<int, 3>{1, nr, 2}), asked.end());
        EXPECT_FALSE(std::isnan(r));
        EXPECT_LE(r, 0.15f);
        // Every atom found again, with the species of the model (the
        // interpretation labels the peaks).
        int near = 0, labelled = 0;
        for (std::size_t k = 0; k < model_.size(); ++k) {
            int which = 0;
            if (NearestPeak(model_[k], &which) >= 0.3f)
                continue;
            ++near;
            if (std::abs(Atomi.AtCode(static_cast<Z>(which))) / 10000 == species_[k])
                ++labelled;
        }
        EXPECT_GE(labelled, set.labelled);
        EXPECT_GE(near, set.near) << "atoms " << AtomCounts.AtomCount << " R " << r;
        EXPECT_EQ(L.BestTrial, 1.0f);
        EXPECT_EQ(L.KeptModelR, r);
        EXPECT_LE(AtomCounts.AtomCount, atoms + 2); // the peaks without species are dropped
        EXPECT_GE(L.HistoryCount, 9);
        // The output section of the cycle's end.
        std::fflush(quiet_);
        std::rewind(quiet_);
        std::string listing;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, quiet_)) > 0;)
            listing.append(buffer, got);
        EXPECT_NE(listing.find("***   Output section  ***"), std::string::npos);
        EXPECT_NE(listing.find(" Final residual value ="), std::string::npos);
        EXPECT_NE(listing.find(" Serial Atom  Label   Height*10"), std::string::npos);
    }
}

} // namespace

namespace {

// Test mode: after each pass the trial's map is compared with the reference
// map over the trial's reflections, and the phase error follows with the
// phase-error mode 1 for that call only; without the comparison service the
// listing says so.
struct MapCheckCall {
    int n, print, kind;
};
std::vector<MapCheckCall> mapChecks;
std::vector<std::array<int, 4>> errorCalls; // label, n, flag, phase-error mode

TEST_F(LsqCycleTest, PassIsComparedWithTheReferenceMapOnlyInTestModeWithTheCheck) {
    struct Case {
        int check, known;
        bool service, compared;
    };
    for (const Case c : {Case{1, 1, true, true}, Case{0, 1, true, false}, Case{1, 0, true, false},
                         Case{1, 1, false, false}}) {
        SCOPED_TRACE(testing::Message() << "check " << c.check << " known " << c.known << " service "
                                        << c.service);
        TearDown();
        SetUp();
        mapChecks.clear();
        errorCalls.clear();
        if (c.service)
            LsqCoreHooks.ReferenceMapCorrelation = [](int n, float& cc, int print, int kind) {
                mapChecks.push_back({n, print, kind});
                cc = 0.5f;
            };
        LsqCoreHooks.PhaseErrorVsReference = [](int label, int n, int flag, float& e1, float& e2) {
            errorCalls.push_back({label, n, flag, LsqCycleState.PhaseErrorMode});
            e1 = e2 = 0;
        };
        SolveOptions.CcMapCheck = c.check;
        auto& L = LsqCycleState;
        L.ReferenceKnown = c.known;
        L.LsqSkip = 1; // the pass itself is left out
        L.TrialReflections = 40;
        L.TrialNumber = 3;
        L.PhaseErrorMode = 0;
        int32_t status = 0, passes = 1, stop = 0;
        float r = 0, figure = 0;
        DiagonalLsqCycles(status, passes, r, figure, 1, stop);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(mapChecks.size(), c.compared ? 1u : 0u);
        if (c.compared) {
            EXPECT_EQ(mapChecks[0].n, 40);
            EXPECT_EQ(mapChecks[0].print, 1);
            EXPECT_EQ(mapChecks[0].kind, 2);
            ASSERT_EQ(errorCalls.size(), 1u);
            EXPECT_EQ(errorCalls[0], (std::array<int, 4>{0, 40, 1, 1}));
        } else {
            EXPECT_TRUE(errorCalls.empty());
        }
        EXPECT_EQ(L.PhaseErrorMode, 0);
        std::fflush(quiet_);
        std::rewind(quiet_);
        std::string listing;
        for (int ch; (ch = std::fgetc(quiet_)) != EOF;)
            listing += static_cast<char>(ch);
        const bool missing = c.check == 1 && c.known == 1 && !c.service;
        EXPECT_EQ(listing.find("Map correlation with the reference map: not available in this build.") !=
                      std::string::npos,
                  missing);
        SolveOptions.Reset();
    }
}

// With the map check a trial's weights are cut over every stored reflection,
// not only the trial's.
TEST_F(LsqCycleTest, MapCheckTakesEveryStoredReflectionForTheWeightCut) {
    for (const int check : {0, 1}) {
        SCOPED_TRACE(check);
        TearDown();
        SetUp();
        ReflectionStoreSize.nreflDim = 20;
        ReflectionCounts.nrefl = 20;
        AllocRiflessi(1);
        for (int i = 1; i <= 20; ++i)
            Riflessi.phaseWeight(static_cast<Z>(i)) = static_cast<float>(i) / 20.0f;
        LsqCycleState.TrialReflections = 10;
        LsqCycleState.TrialNumber = 1;
        SolveOptions.CcMapCheck = check;
        int32_t count = 0;
        PickTrialPhaseSet(count);
        const int n = check == 1 ? 20 : 10;
        EXPECT_EQ(count, n);
        // The weights from the (n/2 + 1)-th largest of the first n survive.
        int kept = 0;
        for (int i = 1; i <= n; ++i)
            kept += Riflessi.phaseWeight(static_cast<Z>(i)) > 0 ? 1 : 0;
        EXPECT_EQ(kept, n / 2 + 1);
        EXPECT_EQ(Riflessi.phaseWeight(5) > 0, check == 0);
        SolveOptions.Reset();
    }
}

} // namespace
