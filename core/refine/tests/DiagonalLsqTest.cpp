// Diagonal least-squares cycles on the sucrose data (fixture lsq_sucrose.txt,
// written by core/refine/generate/trial_lsq_reference.py with cctbx).
#include "core/refine/DiagonalLsq.h"
#include "TrialLsqFixture.h"
#include "core/refine/AmplitudeCorrection.h"
#include "core/refine/LsqRefinementStep.h"
#include "core/refine/ModelStructureFactorCycle.h"
#include "core/refine/SubstructureLsqStep.h"
#include "core/reflections/ModelStructureFactors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

using Z = std::size_t;

struct LsqReference {
    float r = 0;
    std::vector<std::array<float, 4>> atoms; // x, y, z, B
    std::vector<int> species;
    std::vector<float> occupancy;
    std::vector<float> fc, phase; // cctbx |Fc| and phase (degrees) per reflection
};

class DiagonalLsq : public ::testing::Test {
  protected:
    void SetUp() override {
        quiet_ = std::tmpfile();
        AttachUnit(6, quiet_);
        ResetLsqCoreBlocks();
        SetDiagonalLsqThreads(0);
    }
    void TearDown() override {
        AllocAtomi(2);
        AllocRiflessi(2);
        SetSpaceGroupTablePath("");
        AttachUnit(6, nullptr);
        std::fclose(quiet_);
    }

    // Reads the fixture into the shared blocks: cell, group, species,
    // atoms (plain species indices) and the listed reflections.
    LsqReference Load(const std::string& name) {
        const TrialLsqFile file = ReadTrialLsqFile(name);
        LsqReference ref;
        ref.r = file.r;
        ref.atoms = file.atoms;
        ref.species = file.species;
        ref.occupancy = file.occupancy;
        for (const auto& x : file.reflections) {
            ref.fc.push_back(x.fc);
            ref.phase.push_back(x.phase);
        }
        const auto& refl = file.reflections;
        const int nr = static_cast<int>(refl.size());
        ReflectionStoreSize.nreflDim = nr;
        ReflectionCounts.nrefl = nr;
        ReflectionCounts.WilsonB = 3.0f;
        AllocRiflessi(1);
        for (int r = 1; r <= nr; ++r) {
            const Z rz = static_cast<Z>(r);
            const auto& x = refl[rz - 1];
            Riflessi.hkl(1, rz) = x.h, Riflessi.hkl(2, rz) = x.k, Riflessi.hkl(3, rz) = x.l;
            Riflessi.fObs(rz) = x.fo;
            Riflessi.sinTheta2(rz) = x.s2;
            Riflessi.eObs(rz) = 1.0f;
            Riflessi.epsilon(rz) = 1.0f;
            Riflessi.reflList(rz) = r;
        }
        ImportState.AtomsPerAsu = static_cast<float>(ref.atoms.size());
        ReflectionCounts.SizeClass = 2;
        AllocAtomi(1);
        Install(ref.atoms, ref.species);
        for (std::size_t i = 0; i < ref.occupancy.size(); ++i)
            Atomi.AtPosition(5, i + 1) = ref.occupancy[i];
        return ref;
    }

    // The published atoms as map peaks (oxygen higher than carbon, falling
    // along the list) with one code, ready for the refinement steps.
    static int PublishedPeaks(const LsqReference& ref, int32_t code) {
        const int n = static_cast<int>(ref.atoms.size());
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            const bool oxygen = ref.species[iz - 1] == 3;
            Atomi.AtPosition(4, iz) = (oxygen ? 80.0f : 60.0f) - 0.1f * static_cast<float>(i);
            Atomi.AtCode(iz) = code + i;
            Atomi.AtBiso(iz) = 0;
        }
        LsqCycleState.TrialReflections = ReflectionCounts.nrefl;
        LsqCycleState.RFactor = 1.0f;
        LsqCycleState.MinimumAtomCount = n;
        return n;
    }

    static void Install(const std::vector<std::array<float, 4>>& atoms,
                        const std::vector<int>& species) {
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const Z iz = i + 1;
            for (int k = 1; k <= 3; ++k)
                Atomi.AtPosition(static_cast<Z>(k), iz) = atoms[i][static_cast<Z>(k - 1)];
            Atomi.AtPosition(4, iz) = 100.0f;
            Atomi.AtPosition(5, iz) = 1.0f;
            Atomi.AtBiso(iz) = atoms[i][3];
            Atomi.AtCode(iz) = species[i];
        }
    }

    // Distance (Å) of atom i from a fractional position, with an origin
    // shift along y (free in a polar group) taken off.
    static double Distance(int i, const std::array<float, 4>& p, double originY = 0) {
        double d[3];
        for (int k = 0; k < 3; ++k)
            d[k] =
                Atomi.AtPosition(static_cast<Z>(k + 1), static_cast<Z>(i)) - p[static_cast<Z>(k)];
        d[1] -= originY;
        double q = 0;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b)
                q += d[a - 1] * CrystalData.metricG(a, b) * d[b - 1];
        return std::sqrt(q);
    }

    // Every atom moved by 0.2 Å in a random direction, B set to 3.
    static std::vector<std::array<float, 4>> Shifted(const std::vector<std::array<float, 4>>& atoms,
                                                     unsigned seed) {
        std::mt19937 gen(seed);
        std::normal_distribution<double> g;
        std::vector<std::array<float, 4>> out = atoms;
        for (auto& a : out) {
            double d[3] = {g(gen), g(gen), g(gen)};
            double q = 0;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    q += d[i - 1] * CrystalData.metricG(i, j) * d[j - 1];
            const double f = 0.2 / std::sqrt(q);
            for (int k = 0; k < 3; ++k)
                a[static_cast<Z>(k)] += static_cast<float>(d[k] * f);
            a[3] = 3.0f;
        }
        return out;
    }

    // Refinement steps as the trial least squares runs them: mode 3, the
    // step number as poll switch, 7 cycles.
    static void Steps(int steps, int nref) {
        for (int step = 1; step <= steps; ++step) {
            LsqCycleState.StepCount = step;
            int32_t mode = 3, stop = 0;
            float scale = 0;
            IsotropicLsqCycles(mode, step, 7, nref, scale, stop);
            EXPECT_EQ(mode, 0);
        }
    }

    int CountInListing(const std::string& text) {
        std::fflush(quiet_);
        std::rewind(quiet_);
        std::string listing;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, quiet_)) > 0;)
            listing.append(buffer, got);
        std::fseek(quiet_, 0, SEEK_END);
        int count = 0;
        for (std::size_t at = listing.find(text); at != std::string::npos;
             at = listing.find(text, at + 1))
            ++count;
        return count;
    }

    std::FILE* quiet_ = nullptr;
};

// The published model's R through the degree tables against cctbx's direct
// summation with the same scattering factors.
TEST_F(DiagonalLsq, PublishedModelRAgreesWithCctbx) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    ASSERT_EQ(ref.atoms.size(), 23u);
    int32_t mode = 3, stop = 0;
    float scale = 0;
    LsqCycleState.StepCount = 1;
    IsotropicLsqCycles(mode, 1, 1, ReflectionCounts.nrefl, scale, stop);
    EXPECT_NEAR(LsqCycleState.RFactor, ref.r, 0.003);
    EXPECT_GT(scale, 0.0f);
    EXPECT_NEAR(LsqCycleState.OverallScale, 1.0f / scale, 1e-5f);
    // One statistics cycle moves nothing.
    for (std::size_t i = 0; i < ref.atoms.size(); ++i)
        EXPECT_EQ(Distance(static_cast<int>(i + 1), ref.atoms[i]), 0.0);
    for (int r = 1; r <= ReflectionCounts.nrefl; ++r) {
        const int p = Riflessi.phaseCurrent(static_cast<Z>(r));
        ASSERT_GE(p, 1);
        ASSERT_LE(p, 360);
        EXPECT_NEAR(Riflessi.aux24(static_cast<Z>(r)),
                    2 * scale * Riflessi.fObs(static_cast<Z>(r)) -
                        Riflessi.fCalc(static_cast<Z>(r)),
                    1e-3f);
        EXPECT_FALSE(std::isnan(Riflessi.phaseWeight(static_cast<Z>(r))));
    }
}

// A model shifted by 0.2 Å per atom refines back in twenty refinement
// steps: R within 0.5 % of the published model's, every atom within 0.05 Å.
TEST_F(DiagonalLsq, ShiftedSucroseModelRefinesBack) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    Install(Shifted(ref.atoms, 7), ref.species);
    LsqCycleState.ModelMeanB = 3.0f;
    LsqCycleState.MinimumAtomCount = 23;
    LsqCycleState.StepCount = 1;
    int32_t mode = 3, stop = 0;
    float scale = 0;
    IsotropicLsqCycles(mode, 1, 1, ReflectionCounts.nrefl, scale, stop);
    const float start = LsqCycleState.RFactor;
    Steps(20, ReflectionCounts.nrefl);
    const float end = LsqCycleState.RFactor;
    EXPECT_GT(start, 0.25f);
    EXPECT_LT(end, ref.r + 0.005f) << "start " << start;
    // The first atom's y stays where the shift put it, so the model drifts,
    // slowly, to an origin shifted along the polar axis: compare after the
    // best shift along y (the mean difference).
    double originY = 0;
    for (std::size_t i = 0; i < ref.atoms.size(); ++i)
        originY += Atomi.AtPosition(2, i + 1) - ref.atoms[i][1];
    originY /= static_cast<double>(ref.atoms.size());
    double worst = 0;
    for (std::size_t i = 0; i < ref.atoms.size(); ++i) {
        EXPECT_NE(Atomi.AtCode(i + 1), 0) << i + 1;
        worst = std::max(worst, Distance(static_cast<int>(i + 1), ref.atoms[i], originY));
    }
    EXPECT_LT(worst, 0.05);
    EXPECT_GT(LsqCycleState.ModelMeanB, 0.5f);
}

// Identical atoms, R and columns at one and at several threads.
TEST_F(DiagonalLsq, ResultsDoNotDependOnTheThreadCount) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    std::vector<float> first;
    for (int threads : {1, 5}) {
        Install(Shifted(ref.atoms, 11), ref.species);
        LsqCycleState.Reset();
        LsqCycleState.ModelMeanB = 3.0f;
        SetDiagonalLsqThreads(threads);
        Steps(2, ReflectionCounts.nrefl);
        std::vector<float> v;
        for (int i = 1; i <= 23; ++i)
            for (int k = 1; k <= 3; ++k)
                v.push_back(Atomi.AtPosition(static_cast<Z>(k), static_cast<Z>(i)));
        for (int i = 1; i <= 23; ++i)
            v.push_back(Atomi.AtBiso(static_cast<Z>(i)));
        v.push_back(LsqCycleState.RFactor);
        v.push_back(LsqCycleState.OverallScale);
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r)
            v.push_back(Riflessi.fCalc(static_cast<Z>(r)));
        if (first.empty())
            first = v;
        else
            EXPECT_EQ(v, first);
    }
}

// Modes and the reflection list: mode 2 leaves B and the mean B alone; the
// equal-atom model writes phases and no map coefficients; zeros in the
// list skip positions; no listed reflection keeps the previous figures.
TEST_F(DiagonalLsq, ModesListsAndEmptyInput) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    {
        SCOPED_TRACE("mode 2");
        Install(Shifted(ref.atoms, 3), ref.species);
        LsqCycleState.ModelMeanB = 7.0f;
        LsqCycleState.StepCount = 1;
        int32_t mode = 2, stop = 0;
        float scale = 0;
        IsotropicLsqCycles(mode, 1, 7, ReflectionCounts.nrefl, scale, stop);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(LsqCycleState.ModelMeanB, 7.0f);
        for (int i = 1; i <= 23; ++i)
            EXPECT_EQ(Atomi.AtBiso(static_cast<Z>(i)), 3.0f);
        // P 1 21 1 is polar along y: atom 1 keeps its y.
        EXPECT_EQ(Atomi.AtPosition(2, 1), Shifted(ref.atoms, 3)[0][1]);
        EXPECT_NE(Atomi.AtPosition(1, 1), Shifted(ref.atoms, 3)[0][0]);
    }
    {
        SCOPED_TRACE("equal atoms with a list holding zeros");
        Install(ref.atoms, ref.species);
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r) {
            Riflessi.aux24(static_cast<Z>(r)) = -5.0f;
            Riflessi.fCalc(static_cast<Z>(r)) = -1.0f;
            if (r % 2 == 0)
                Riflessi.reflList(static_cast<Z>(r)) = 0;
        }
        int32_t mode = 0, stop = 0;
        float scale = 0;
        IsotropicLsqCycles(mode, 1, 2, ReflectionCounts.nrefl, scale, stop);
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r) {
            const Z rz = static_cast<Z>(r);
            EXPECT_EQ(Riflessi.aux24(rz), 0.0f);
            if (r % 2 == 0)
                EXPECT_EQ(Riflessi.fCalc(rz), 0.0f); // cleared, not computed
            else
                EXPECT_GT(Riflessi.fCalc(rz), 0.0f);
        }
        EXPECT_GT(LsqCycleState.RFactor, 0.1f);
        for (int i = 1; i <= 23; ++i)
            EXPECT_EQ(Distance(i, ref.atoms[static_cast<Z>(i - 1)]), 0.0);
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r)
            Riflessi.reflList(static_cast<Z>(r)) = r;
    }
    {
        SCOPED_TRACE("no listed reflection");
        LsqCycleState.RFactor = 0.25f;
        LsqCycleState.OverallScale = 2.0f;
        LsqCycleState.StepCount = 3;
        int32_t mode = 3, stop = 0;
        float scale = 0.5f;
        IsotropicLsqCycles(mode, 3, 7, 0, scale, stop);
        EXPECT_EQ(LsqCycleState.RFactor, 0.25f);
        EXPECT_EQ(scale, 0.5f);
        EXPECT_FALSE(std::isnan(LsqCycleState.OverallScale));
        for (int i = 1; i <= 23; ++i)
            EXPECT_EQ(Distance(i, ref.atoms[static_cast<Z>(i - 1)]), 0.0);
    }
}

double PhaseDifference(double a, double b) {
    double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// Amplitudes, phases, scale and R of the model against cctbx's direct
// summation with the same scattering factors, on an acentric and a
// centric set (with partly occupied disorder components).
TEST_F(DiagonalLsq, ModelStructureFactorsAgreeWithCctbx) {
    for (const char* name : {"lsq_sucrose.txt", "lsq_thpp.txt"}) {
        SCOPED_TRACE(name);
        const LsqReference ref = Load(name);
        LsqCycleState.StepCount = 1;
        float scale = 0;
        int32_t stop = 0;
        CalcStructureFactors(0, 1, ReflectionCounts.nrefl, scale, stop, 2);
        double fmax = 0, diff = 0, sum = 0, sumFo = 0, sumFc = 0;
        for (float f : ref.fc)
            fmax = std::max(fmax, static_cast<double>(f));
        int compared = 0;
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r) {
            const Z rz = static_cast<Z>(r);
            const double f = Riflessi.fCalc(rz);
            diff += std::abs(f - ref.fc[rz - 1]);
            sum += ref.fc[rz - 1];
            sumFo += Riflessi.fObs(rz);
            sumFc += f;
            if (ref.fc[rz - 1] > 0.1 * fmax) {
                EXPECT_LT(PhaseDifference(Riflessi.phaseCurrent(rz), ref.phase[rz - 1]), 2.0) << r;
                ++compared;
            }
            EXPECT_NEAR(Riflessi.aux24(rz), 2 * scale * Riflessi.fObs(rz) - f, 1e-3 * fmax);
        }
        EXPECT_LT(diff / sum, 0.01);
        EXPECT_GT(compared, 50);
        EXPECT_NEAR(scale, sumFc / sumFo, 1e-4 * scale);
        EXPECT_NEAR(LsqCycleState.OverallScale, 1.0f / scale, 1e-4f / scale);
        EXPECT_NEAR(LsqCycleState.RFactor, ref.r, 0.003);
    }
}

// Coefficient kinds, list zeros, the subset table of substructure phasing
// and a list without reflections.
TEST_F(DiagonalLsq, ModelStructureFactorCoefficientsAndSubsets) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    const int n = ReflectionCounts.nrefl;
    struct Case {
        int kind;
        float kFo, fc, e; // coefficient = kFo x k Fo + fc x Fc + e x |E|
    };
    for (const Case c : {Case{1, 1, 0, 0}, Case{2, 2, -1, 0}, Case{3, 1, -1, 0}, Case{-1, 0, 0, 1},
                         Case{0, 0, 0, 0}, Case{4, 0, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        for (int r = 1; r <= n; ++r)
            Riflessi.eObs(static_cast<Z>(r)) = 0.01f * static_cast<float>(r % 7);
        float scale = 0;
        int32_t stop = 0;
        CalcStructureFactors(0, 1, n, scale, stop, c.kind);
        for (int r = 1; r <= n; r += 37) {
            const Z rz = static_cast<Z>(r);
            const float want = c.kFo * scale * Riflessi.fObs(rz) + c.fc * Riflessi.fCalc(rz) +
                               c.e * Riflessi.eObs(rz);
            EXPECT_NEAR(Riflessi.aux24(rz), want, 1e-3f);
        }
    }
    {
        SCOPED_TRACE("subsets and zeros in the list");
        LsqCycleState.SubstructurePhasing = 1;
        for (int r = 2; r <= n; r += 2)
            Riflessi.reflList(static_cast<Z>(r)) = 0;
        for (int r = 2; r <= n; r += 2)
            Riflessi.fCalc(static_cast<Z>(r)) = -7.0f;
        float scale = 0;
        int32_t stop = 0;
        CalcStructureFactors(0, 1, n, scale, stop, 2);
        EXPECT_EQ(LsqCycleState.SubsetCount, 5);
        EXPECT_EQ(LsqCycleState.SubsetLimit[0], n);
        EXPECT_EQ(LsqCycleState.SubsetLimit[4], static_cast<int>(0.2 * n));
        for (float rs : LsqCycleState.SubsetR) {
            EXPECT_GT(rs, 2.0f);
            EXPECT_LT(rs, 20.0f);
        }
        for (int r = 2; r <= n; r += 2)
            EXPECT_EQ(Riflessi.fCalc(static_cast<Z>(r)), -7.0f);
        LsqCycleState.SubstructurePhasing = 0;
        for (int r = 1; r <= n; ++r)
            Riflessi.reflList(static_cast<Z>(r)) = r;
    }
    {
        SCOPED_TRACE("no listed reflection");
        LsqCycleState.RFactor = 0.3f;
        LsqCycleState.OverallScale = 2.0f;
        LsqCycleState.StepCount = 4;
        float scale = 0.25f;
        int32_t stop = 0;
        CalcStructureFactors(0, 2, 0, scale, stop, 2);
        EXPECT_EQ(scale, 0.25f);
        EXPECT_EQ(LsqCycleState.RFactor, 0.3f);
        EXPECT_EQ(LsqCycleState.OverallScale, 2.0f);
    }
    (void)ref;
}

// The published atoms as a peak list (heights by species, highest first)
// through the refinement steps: the growing reflection sets of the first
// six steps, then least squares; codes come back with their serials.
TEST_F(DiagonalLsq, RefinementStepsOnThePublishedPeaks) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    const int n = PublishedPeaks(ref, 20000);
    const int h = ReflectionCounts.nrefl / 2;
    for (int step = 1; step <= 9; ++step) {
        SCOPED_TRACE(step);
        LsqCycleState.StepCount = step;
        int32_t used = 0, stop = 0;
        LsqRefinementStep(step, used, stop);
        EXPECT_EQ(used, step <= 6 ? h + (h / 6) * step : ReflectionCounts.nrefl);
        EXPECT_EQ(LsqCycleState.HistoryCount, step);
        EXPECT_FLOAT_EQ(LsqCycleState.RHistory[static_cast<Z>(step)],
                        100.0f * LsqCycleState.RFactor);
        EXPECT_EQ(AtomCounts.AtomCount, n);
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            EXPECT_EQ(Atomi.AtCode(iz) / 10000, ref.species[iz - 1]) << i;
            EXPECT_EQ(Atomi.AtPosition(5, iz), 1.0f) << i;
        }
        if (step <= 6)
            EXPECT_LT(LsqCycleState.RFactor, 0.25f);
    }
    EXPECT_LT(LsqCycleState.RFactor, ref.r + 0.01f);
    EXPECT_GT(LastObservationsPerParameter(), 10.0f);
}

// The same steps with the content as written in the formula (C H O, hydrogen
// second): the peaks take the same elements and refine as far; hydrogen is
// given to no peak.
TEST_F(DiagonalLsq, RefinementStepsWithTheContentInFormulaOrder) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    ASSERT_EQ(CrystalData.speciesZ(1), 1);
    ASSERT_EQ(CrystalData.speciesZ(2), 6);
    auto& cd = CrystalData;
    std::swap(cd.speciesZ(1), cd.speciesZ(2));
    std::swap(cd.speciesInCell(1), cd.speciesInCell(2));
    std::swap(cd.speciesValue(1), cd.speciesValue(2));
    std::swap(cd.speciesCovRadius(1), cd.speciesCovRadius(2));
    std::swap(cd.speciesA(1), cd.speciesA(2));
    std::swap(cd.speciesB(1), cd.speciesB(2));
    std::swap(cd.speciesC(1), cd.speciesC(2));
    const std::string h = cd.speciesSymbol(1), c = cd.speciesSymbol(2);
    cd.speciesSymbol(1) = c;
    cd.speciesSymbol(2) = h;
    const int n = PublishedPeaks(ref, 10000);
    for (int step = 1; step <= 9; ++step) {
        SCOPED_TRACE(step);
        LsqCycleState.StepCount = step;
        int32_t used = 0, stop = 0;
        LsqRefinementStep(step, used, stop);
        EXPECT_EQ(AtomCounts.AtomCount, n);
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            const int want = ref.species[iz - 1] == 3 ? 3 : 1; // O stays 3, C is now 1
            EXPECT_EQ(Atomi.AtCode(iz) / 10000, want) << i;
        }
    }
    EXPECT_LT(LsqCycleState.RFactor, ref.r + 0.01f);
}

// Hydrogen atoms take the B of the atom they are bonded to, across a cell
// face or a symmetry operator; a lone one takes the mean B.
TEST_F(DiagonalLsq, HydrogenBFromTheBondedAtom) {
    Load("lsq_sucrose.txt");
    AtomCounts.AtomCount = 5;
    // 1 C at the origin side, 2 H 1.0 Å from it across the cell face, 3 O,
    // 4 H 1.0 Å from the 2-fold image of 3, 5 H far from everything.
    const float a = CrystalData.cell(1), b = CrystalData.cell(2);
    const std::vector<std::array<float, 5>> atoms = {{0.02f, 0.1f, 0.5f, 2, 4.0f},
                                                     {0.02f - 1.0f / a, 0.1f - 1.0f, 0.5f, 1, 9.0f},
                                                     {0.3f, 0.3f, 0.3f, 3, 6.0f},
                                                     {-0.3f, 0.8f + 1.0f / b, -0.3f, 1, 9.0f},
                                                     {0.6f, 0.05f, 0.9f, 1, 9.0f}};
    for (int i = 1; i <= 5; ++i) {
        const auto& v = atoms[static_cast<Z>(i - 1)];
        for (int k = 1; k <= 3; ++k)
            Atomi.AtPosition(static_cast<Z>(k), static_cast<Z>(i)) = v[static_cast<Z>(k - 1)];
        Atomi.AtCode(static_cast<Z>(i)) = static_cast<int32_t>(v[3]);
        Atomi.AtBiso(static_cast<Z>(i)) = v[4];
    }
    HydrogenBFromNeighbours();
    EXPECT_EQ(Atomi.AtBiso(2), 4.0f);
    EXPECT_EQ(Atomi.AtBiso(4), 6.0f);
    // (4 x 6 + 6 x 8 + 3 x 9 x 1) / (6 + 8 + 3)
    EXPECT_NEAR(Atomi.AtBiso(5), (4.0 * 6 + 6.0 * 8 + 27.0) / 17.0, 1e-5);
    EXPECT_EQ(Atomi.AtBiso(1), 4.0f);
}

// The model half of a direct-space iteration on the published peaks with
// three weak spurious peaks: the weak ones are rejected for X-rays (kept
// for neutrons), the phases are those of the model, codes, heights and
// occupancies come back as they were, the weights keep the strongest third.
TEST_F(DiagonalLsq, ModelStructureFactorCycleOnPeaks) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    const int n = static_cast<int>(ref.atoms.size());
    AtomCounts.AtomCount = n + 3;
    for (int i = 1; i <= n + 3; ++i) {
        const Z iz = static_cast<Z>(i);
        const bool spurious = i > n;
        if (spurious) {
            Atomi.AtPosition(1, iz) = 0.1f * static_cast<float>(i - n);
            Atomi.AtPosition(2, iz) = 0.05f;
            Atomi.AtPosition(3, iz) = 0.5f;
            Atomi.AtBiso(iz) = 3.0f;
            Atomi.AtPosition(5, iz) = 1.0f;
        }
        Atomi.AtPosition(4, iz) =
            spurious ? 0.5f
                     : (ref.species[iz - 1] == 3 ? 80.0f : 60.0f) - 0.1f * static_cast<float>(i);
        Atomi.AtCode(iz) = 20000 + i;
    }
    LsqCycleState.TrialReflections = ReflectionCounts.nrefl;
    LsqCycleState.PrintLevel = 3;
    for (int radiation : {0, 1}) {
        SCOPED_TRACE(radiation);
        ReflectionCounts.RadiationKind = radiation;
        CrystalData.speciesValue(1) = -3.7f, CrystalData.speciesValue(2) = 6.6f,
        CrystalData.speciesValue(3) = 5.8f;
        int32_t stop = 0;
        ModelStructureFactorCycle(1, ReflectionCounts.nrefl, stop);
        EXPECT_EQ(stop, 0);
        EXPECT_EQ(LsqCycleState.WeakPeakFlag, 1);
        for (int i = 1; i <= n + 3; ++i) {
            const Z iz = static_cast<Z>(i);
            const bool spurious = i > n;
            EXPECT_EQ(Atomi.AtPosition(5, iz), 1.0f) << i;
            EXPECT_EQ(Atomi.AtPosition(4, iz), spurious
                                                   ? 0.5f
                                                   : (ref.species[iz - 1] == 3 ? 80.0f : 60.0f) -
                                                         0.1f * static_cast<float>(i));
        }
        double err = 0, wsum = 0;
        int kept = 0;
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r) {
            const Z rz = static_cast<Z>(r);
            const double f = ref.fc[rz - 1];
            err += f * PhaseDifference(Riflessi.phaseCurrent(rz), ref.phase[rz - 1]);
            wsum += f;
            if (Riflessi.phaseWeight(rz) > 0)
                ++kept;
            EXPECT_FALSE(std::isnan(Riflessi.phaseWeight(rz)));
        }
        EXPECT_LT(err / wsum, 20.0);
        // The rejection lines: the three spurious peaks with X-rays only.
        EXPECT_EQ(CountInListing(" rejected"), 3);
        EXPECT_LE(kept, ReflectionCounts.nrefl / 3 + 5);
        EXPECT_GE(kept, ReflectionCounts.nrefl / 3 - 5);
        for (int i = 1; i <= n + 3; ++i) {
            Atomi.AtCode(static_cast<Z>(i)) = 20000 + i;
            Atomi.AtPosition(5, static_cast<Z>(i)) = 1.0f;
        }
    }
    {
        SCOPED_TRACE("no atom with a code");
        for (int i = 1; i <= n + 3; ++i)
            Atomi.AtPosition(5, static_cast<Z>(i)) = 0.0f;
        int32_t stop = 0;
        ModelStructureFactorCycle(2, ReflectionCounts.nrefl, stop);
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r) {
            ASSERT_FALSE(std::isnan(Riflessi.phaseWeight(static_cast<Z>(r))));
            ASSERT_EQ(Riflessi.phaseCurrent(static_cast<Z>(r)), 360);
        }
    }
}

// The oxygen atoms of sucrose as the substructure against the fixed
// carbon atoms: their B values refine from 8 towards the published ones
// and R drops; one runaway B demotes its atom to carbon.
TEST_F(DiagonalLsq, SubstructureBValuesAgainstTheFixedAtoms) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    int nsub = 0;
    while (nsub < static_cast<int>(ref.species.size()) && ref.species[static_cast<Z>(nsub)] == 3)
        ++nsub;
    ASSERT_EQ(nsub, 11);
    LsqCycleState.SubstructureAtomCount = nsub;
    LsqCycleState.HeavyAtomKinds = 1;
    ReflectionCounts.WilsonB = 1.4f; // B limit 4.2
    for (int i = 1; i <= nsub; ++i)
        Atomi.AtBiso(static_cast<Z>(i)) = 8.0f;
    Atomi.AtBiso(3) = 12.0f;
    LsqCycleState.StepCount = 1;
    float scale = 0;
    int32_t stop = 0, mode = 0;
    SubstructureBFactorCycles(mode, 1, 1, ReflectionCounts.nrefl, scale, stop);
    const float start = LsqCycleState.RFactor;
    // First with a limit above every B: all stay oxygen and come down.
    ReflectionCounts.WilsonB = 5.0f;
    mode = 1;
    SubstructureBFactorCycles(mode, 1, 3, ReflectionCounts.nrefl, scale, stop);
    EXPECT_EQ(mode, 0);
    EXPECT_LT(LsqCycleState.RFactor, start);
    for (int i = 1; i <= nsub; ++i) {
        EXPECT_LT(Atomi.AtBiso(static_cast<Z>(i)), 8.0f) << i;
        EXPECT_EQ(Atomi.AtCode(static_cast<Z>(i)), 3) << i;
    }
    // Then one runaway B above the limit of 3 x 1.4.
    const float b3 = 20.0f;
    Atomi.AtBiso(3) = b3;
    ReflectionCounts.WilsonB = 1.4f;
    mode = 1;
    SubstructureBFactorCycles(mode, 2, 2, ReflectionCounts.nrefl, scale, stop);
    EXPECT_EQ(Atomi.AtCode(3), 2);
    EXPECT_LT(Atomi.AtBiso(3), 0.333f * b3);
    for (int i = nsub + 1; i <= static_cast<int>(ref.atoms.size()); ++i)
        EXPECT_EQ(Atomi.AtBiso(static_cast<Z>(i)), ref.atoms[static_cast<Z>(i - 1)][3]);
    for (int r = 1; r <= ReflectionCounts.nrefl; ++r)
        EXPECT_FALSE(std::isnan(Riflessi.phaseWeight(static_cast<Z>(r))));
}

// The substructure step on the published peaks: codes repacked with their
// serials, weights of at least 0.1 or none.
TEST_F(DiagonalLsq, SubstructureStepOnPeaks) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    const int n = static_cast<int>(ref.atoms.size());
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        Atomi.AtPosition(4, iz) =
            (ref.species[iz - 1] == 3 ? 80.0f : 60.0f) - 0.1f * static_cast<float>(i);
        Atomi.AtCode(iz) = 20000 + i;
        Atomi.AtBiso(iz) = 3.0f;
    }
    LsqCycleState.SubstructureAtomCount = 11;
    LsqCycleState.HeaviestKindCount = 11;
    LsqCycleState.HeavyAtomKinds = 1;
    LsqCycleState.RFactor = 0.5f;
    LsqCycleState.StepCount = 1;
    ReflectionCounts.WilsonB = 3.0f;
    int32_t stop = 0;
    SubstructureLsqStep(1, ReflectionCounts.nrefl, stop);
    EXPECT_EQ(stop, 0);
    EXPECT_LT(LsqCycleState.RFactor, 0.3f);
    EXPECT_EQ(LsqCycleState.PreviousR, LsqCycleState.RFactor);
    for (int i = 1; i <= AtomCounts.AtomCount; ++i)
        EXPECT_EQ(std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000 >= 1, true) << i;
    for (int r = 1; r <= ReflectionCounts.nrefl; ++r) {
        const float w = Riflessi.phaseWeight(static_cast<Z>(r));
        EXPECT_TRUE(w == 0.0f || w >= 0.1f) << r;
    }
}

// Observed amplitudes spoilt by a factor 1 + 1.5 s² in the stored list:
// the correction takes the trend out (the stored amplitudes become the
// true ones up to one scale) and R against the model drops.
TEST_F(DiagonalLsq, AmplitudeCorrectionRemovesAResolutionTrend) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    const int n = ReflectionCounts.nrefl;
    std::vector<float> trueFo(static_cast<Z>(n) + 1), s2(static_cast<Z>(n) + 1);
    ReflectionCounts.NStored = n;
    ReflectionCounts.WilsonK = 4.0f; // the refresh scales by 2
    AllocRiflessiNew(1);
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        trueFo[iz] = Riflessi.fObs(iz);
        s2[iz] = Riflessi.sinTheta2(iz);
        for (Z c = 1; c <= 3; ++c)
            RiflessiNew.RnIndices(c, iz) = Riflessi.hkl(c, iz);
        RiflessiNew.RnFObs(iz) = trueFo[iz] * (1.0f + 1.5f * s2[iz]) / 2.0f;
        RiflessiNew.RnSigmaF(iz) = 0.02f * RiflessiNew.RnFObs(iz);
        RiflessiNew.RnS2(iz) = s2[iz];
        RiflessiNew.RnEObs(iz) = 1.0f;
    }
    ReflectionDataState = 2;
    SaveReflectionCounts();
    auto spread = [&](auto stored) {
        double sum = 0, sum2 = 0;
        for (int i = 1; i <= n; ++i) {
            const double q = stored(i) / trueFo[static_cast<Z>(i)];
            sum += q, sum2 += q * q;
        }
        const double mean = sum / n;
        return std::sqrt(std::max(0.0, sum2 / n - mean * mean)) / mean;
    };
    auto stored = [](int i) { return static_cast<double>(RiflessiNew.RnFObs(static_cast<Z>(i))); };
    EXPECT_GT(spread(stored), 0.09);
    for (int i = 1; i <= static_cast<int>(ref.atoms.size()); ++i)
        Atomi.AtCode(static_cast<Z>(i)) = ref.species[static_cast<Z>(i - 1)] * 10000 + i;
    ModificaFobs();
    EXPECT_LT(spread(stored), 0.01);
    // Still on the stored scale (the refresh's factor 2 taken off again).
    double mean = 0;
    for (int i = 1; i <= n; ++i)
        mean += stored(i) / trueFo[static_cast<Z>(i)];
    mean /= n;
    EXPECT_GT(mean, 0.4);
    EXPECT_LT(mean, 0.8);
    EXPECT_EQ(CountInListing(" ModificaFobs: R% after SFC, LSQ, SFC+abs, LSQ+abs: "), 1);
    EXPECT_EQ(CountInListing("FoGTnSigma 1106 1106"), 2);
    // The model is left as it was.
    for (int i = 1; i <= static_cast<int>(ref.atoms.size()); ++i) {
        EXPECT_EQ(Atomi.AtCode(static_cast<Z>(i)), ref.species[static_cast<Z>(i - 1)] * 10000 + i);
        EXPECT_EQ(Atomi.AtBiso(static_cast<Z>(i)), ref.atoms[static_cast<Z>(i - 1)][3]);
    }
    ReflectionDataState = 0;
    AllocRiflessiNew(2);
}

// B cycles in which no B can shift (electron data, every atom hydrogen):
// the mean B shift has no count, the mean B stays, nothing turns NaN.
TEST_F(DiagonalLsq, BCyclesWithoutAnyShiftedB) {
    const LsqReference ref = Load("lsq_sucrose.txt");
    ReflectionCounts.RadiationKind = 2;
    for (int i = 1; i <= static_cast<int>(ref.atoms.size()); ++i)
        Atomi.AtCode(static_cast<Z>(i)) = 1;
    LsqCycleState.ModelMeanB = 2.5f;
    LsqCycleState.StepCount = 1;
    int32_t mode = 1, stop = 0;
    float scale = 0;
    ElectronLsqCycles(mode, 1, 4, ReflectionCounts.nrefl, scale, stop);
    EXPECT_EQ(LsqCycleState.ModelMeanB, 2.5f);
    EXPECT_FALSE(std::isnan(LsqCycleState.RFactor));
    EXPECT_FALSE(std::isnan(LsqCycleState.OverallScale));
}

} // namespace

namespace {

// The ligand member on the shifted sucrose model: atoms of negative peak
// height keep x, y, z and B in modes 3 and 1, move in mode 2, and the
// reflections are taken 1..n without the list; the map coefficients and
// Sim weights of every reflection are left.
TEST_F(DiagonalLsq, LigandMemberHoldsAtomsOfNegativeHeight) {
    for (int32_t startMode : {3, 1, 2}) {
        SCOPED_TRACE(startMode);
        const LsqReference ref = Load("lsq_sucrose.txt");
        Install(Shifted(ref.atoms, 7), ref.species);
        const int n = static_cast<int>(ref.atoms.size());
        for (int i = 1; i <= n; ++i) {
            Atomi.AtPosition(4, static_cast<Z>(i)) = i > 12 ? -50.0f : 50.0f;
            Atomi.AtBiso(static_cast<Z>(i)) = 3.0f;
        }
        // The list is cleared: the ligand member does not read it.
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r) Riflessi.reflList(static_cast<Z>(r)) = 0;
        std::vector<std::array<float, 4>> before;
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            before.push_back({Atomi.AtPosition(1, iz), Atomi.AtPosition(2, iz), Atomi.AtPosition(3, iz), Atomi.AtBiso(iz)});
        }
        LsqCycleState.ModelMeanB = 3.0f;
        LsqCycleState.MinimumAtomCount = n;
        LsqCycleState.StepCount = 1;
        int32_t mode = startMode, stop = 0;
        float scale = 1.0f;
        LigandLsqCycles(mode, 2, 7, ReflectionCounts.nrefl, scale, stop);
        EXPECT_EQ(mode, 0);
        EXPECT_GT(LsqCycleState.RFactor, 0.0f);
        int movedHeld = 0, movedFree = 0;
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            const auto& b = before[iz - 1];
            const bool moved = Atomi.AtPosition(1, iz) != b[0] || Atomi.AtPosition(2, iz) != b[1] ||
                               Atomi.AtPosition(3, iz) != b[2] || Atomi.AtBiso(iz) != b[3];
            (i > 12 ? movedHeld : movedFree) += moved ? 1 : 0;
        }
        EXPECT_GT(movedFree, 0);
        if (startMode == 2)
            EXPECT_GT(movedHeld, 0);
        else
            EXPECT_EQ(movedHeld, 0);
        // Every reflection has its Fc, phase and weight.
        int withFc = 0;
        for (int r = 1; r <= ReflectionCounts.nrefl; ++r) withFc += Riflessi.fCalc(static_cast<Z>(r)) > 0 ? 1 : 0;
        EXPECT_EQ(withFc, ReflectionCounts.nrefl);
    }
}

} // namespace
