// Heavy-atom data section on a synthetic isomorphous derivative of known
// scale, temperature factor and heavy-atom content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ReflTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

class HeavyAtomTest : public refltest::ListingCapture {
protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        ResetReflectionBlocks();
        HeavyAtomData.Reset();
        SetSpaceGroupTablePath(refltest::InstalledData("Vek.spg"));
        ListingCapture::SetUp();
    }
    // Cell, P 21 21 21, cell content and one Hg derivative from the fixture.
    void LoadDerivative() {
        std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/HeavyAtom_p212121.hkl");
        ASSERT_TRUE(in.good());
        std::string line;
        std::vector<std::array<float, 8>> rows;
        while (std::getline(in, line)) {
            if (line.rfind("# cell", 0) == 0) {
                float p[13] = {};
                std::istringstream s(line.substr(6));
                for (int i = 0; i < 6; ++i) s >> p[i];
                SetCell(p);
            } else if (line.rfind("# content", 0) == 0) {
                std::vector<std::pair<std::string, int>> pairs;
                std::istringstream s(line.substr(9));
                std::string el;
                int n = 0;
                while (s >> el >> n) pairs.push_back({el, n});
                ASSERT_EQ(InstallCellContent(pairs), "");
            } else if (!line.empty() && line[0] != '#') {
                std::array<float, 8> r{};
                std::istringstream s(line);
                for (float& x : r) s >> x;
                rows.push_back(r);
            }
        }
        SymmetryData.SetSymbol("p 21 21 21");
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
        auto& d = HeavyAtomData;
        d.Allocate(static_cast<int>(rows.size()), 1);
        for (int i = 1; i <= d.nrefl; ++i) {
            const auto& r = rows[static_cast<size_t>(i - 1)];
            d.H(i) = static_cast<int>(r[0]), d.K(i) = static_cast<int>(r[1]), d.L(i) = static_cast<int>(r[2]);
            d.Rho(i) = ReflectionS2Of(d.H(i), d.K(i), d.L(i));
            d.FNative(i) = r[3], d.SigFNative(i) = r[4];
            d.FDeriv(i, 1) = r[5], d.SigFDeriv(i, 1) = r[6];
            d.PhaseCode(i) = r[7] > 0 ? 2 : 1;
        }
        int st = 0;
        DeclareDerivative("HG", "deriv.vek", 3, st);
        ASSERT_EQ(st, 0);
        d.DerivSpecies(1) = CrystalData.nSpecies; // Hg is the last species
    }
};

TEST_F(HeavyAtomTest, ScaleTemperatureFactorAndHeavyAtomsOfAKnownDerivative) {
    LoadDerivative();
    if (HasFatalFailure()) return;
    auto& d = HeavyAtomData;
    int status = 0;
    HeavyAtomDataSection(status);
    ASSERT_GE(status, 0) << Listing();
    // observed scales 4 (native) and 2.5 (derivative); derivative B 2 A^2 higher
    EXPECT_NEAR(d.KDeriv / d.KNative, 2.5f / 4.0f, 0.1f * 2.5f / 4.0f);
    EXPECT_NEAR(d.BDeriv - d.BNative, 2.0f, 1.0f);
    // one Hg per asymmetric unit, occupancy 0.8
    EXPECT_GE(d.NHeavyAU, 1.0f / 1.5f);
    EXPECT_LE(d.NHeavyAU, 1.0f * 1.5f);
    EXPECT_LE(d.OccHeavy, 1.0f);
    EXPECT_NEAR(d.OccHeavy, 0.8f, 0.2f);
    EXPECT_EQ(CrystalData.speciesInCell(CrystalData.nSpecies), 4 * d.NHeavyAU);
    // |FH| estimates for every measured reflection, normalised values near <E^2> = 1
    int n = 0;
    double e2 = 0;
    for (int i = 1; i <= d.nrefl; ++i) {
        EXPECT_GE(d.FhEst(i, 1), 0.0f);
        if (d.EhDeriv(i, 1) >= 0) ++n, e2 += d.EhDeriv(i, 1) * d.EhDeriv(i, 1);
    }
    ASSERT_GT(n, d.nrefl / 2);
    EXPECT_NEAR(e2 / n, 1.0, 0.25);
    ASSERT_GE(d.PanelLines.size(), 3u);
    EXPECT_EQ(d.PanelLines[1], "Derivative data used: Hg ");
    EXPECT_NE(Listing().find("<sigH>  Estimate"), std::string::npos);
}

TEST_F(HeavyAtomTest, EstimateNotPossibleIsReportedAndSafe) {
    // A derivative identical to the native: no isomorphous differences.
    LoadDerivative();
    if (HasFatalFailure()) return;
    auto& d = HeavyAtomData;
    for (int i = 1; i <= d.nrefl; ++i) d.FDeriv(i, 1) = d.FNative(i), d.SigFDeriv(i, 1) = d.SigFNative(i);
    d.RhoMin = 0;
    for (int i = 1; i <= d.nrefl; ++i) d.RhoMax = std::max(d.RhoMax, d.Rho(i));
    d.IDeriv = 1;
    EstimateHeavyAtoms(1);
    EXPECT_EQ(d.EstimatePossible(1), 0) << Listing();
    EXPECT_EQ(d.NHeavyAU, 1);
    EXPECT_EQ(d.OccHeavy, 1.0f);
    EXPECT_TRUE(std::isfinite(d.s3s2));
    EXPECT_NE(Listing().find("heavy-atom estimate not possible"), std::string::npos);
    // no measured derivative reflection at all
    for (int i = 1; i <= d.nrefl; ++i) d.FDeriv(i, 1) = -1;
    EstimateHeavyAtoms(1);
    EXPECT_EQ(d.EstimatePossible(1), 0);
    EstimateHeavyAtoms(2);
    for (int i = 1; i <= d.nrefl; ++i) {
        EXPECT_EQ(d.FhEst(i, 1), -1.0f);
        EXPECT_EQ(d.SigFhEst(i, 1), 0.0f);
    }
}

TEST_F(HeavyAtomTest, AFifthDerivativeIsRefusedNamingTheLine) {
    const char* elements[] = {"HG", "PT", "AU", "I", "U"};
    int status = 0;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        DeclareDerivative(elements[i], "run.vek", 10 + i, status);
        EXPECT_EQ(status, i < 4 ? 0 : -1);
    }
    EXPECT_EQ(HeavyAtomData.NDeriv, 4);
    std::string flat;
    for (char ch : Listing()) {
        if (ch == '*' || ch == '\n') ch = ' ';
        if (ch == ' ' && !flat.empty() && flat.back() == ' ') continue;
        flat += ch;
    }
    EXPECT_NE(flat.find("line 14 of run.vek"), std::string::npos) << flat;
}

TEST_F(HeavyAtomTest, SingularMatrixIsReportedWithoutWaiting) {
    Array2<float> a(1, 1, 0.0f), b(1, 1, 1.0f);
    EXPECT_FALSE(gaussj(a, 1, b, 1));
    EXPECT_NE(Listing().find("singular matrix in gaussj"), std::string::npos);
    Array2<float> m(2, 2), r(2, 1);
    m(1, 1) = 2, m(1, 2) = 1, m(2, 1) = 1, m(2, 2) = 3;
    r(1, 1) = 3, r(2, 1) = 5;
    ASSERT_TRUE(gaussj(m, 2, r, 1));
    EXPECT_NEAR(r(1, 1), 0.8f, 1e-5f);
    EXPECT_NEAR(r(2, 1), 1.4f, 1e-5f);
    EXPECT_NEAR(m(1, 1), 0.6f, 1e-5f); // the inverse is left in a
}

} // namespace

namespace {

TEST_F(HeavyAtomTest, DerivativesNamedOnTheMessagePanel) {
    int st = 0;
    DeclareDerivative("HG", "x.vek", 1, st);
    EXPECT_EQ(DerivativeDataUsedText(), "Derivative data used: Hg ");
    DeclareDerivative("pt", "x.vek", 2, st);
    DeclareDerivative("I", "x.vek", 3, st);
    EXPECT_EQ(DerivativeDataUsedText(), "Derivative data used: Hg, Pt, I ");
}

TEST_F(HeavyAtomTest, NativeWilsonPlotGivesScaleAndTemperatureFactor) {
    LoadDerivative();
    if (HasFatalFailure()) return;
    auto& d = HeavyAtomData;
    d.RhoMin = 1e30f, d.RhoMax = -1e30f;
    for (int i = 1; i <= d.nrefl; ++i) d.RhoMin = std::min(d.RhoMin, d.Rho(i)), d.RhoMax = std::max(d.RhoMax, d.Rho(i));
    float K = 0, B = 0, kd = 0, bd = 0;
    int status = 0;
    NormalizeNativeDerivative(K, B, kd, bd, 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(K, 4.0f, 0.6f); // observed |F|^2 = |F_abs|^2 / 4, B 20 A^2
    EXPECT_NEAR(B, 20.0f, 2.0f);
    EXPECT_EQ(d.WilsonPointCount, 16); // 2640 reflections: trunc(8 log10(132.5))
    // every epsilon and multiplicity of P 21 21 21
    for (int i = 1; i <= d.nrefl; ++i) EXPECT_GE(d.Epsilon(i), 1.0f);
}

TEST_F(HeavyAtomTest, DerivativeWithTheLowerTemperatureFactorKeepsTheNativeOne) {
    LoadDerivative();
    if (HasFatalFailure()) return;
    auto& d = HeavyAtomData;
    for (int i = 1; i <= d.nrefl; ++i) d.FDeriv(i, 1) = d.FNative(i) * std::exp(3.0f * d.Rho(i)); // B lower by 3
    d.RhoMin = 1e30f, d.RhoMax = -1e30f;
    for (int i = 1; i <= d.nrefl; ++i) d.RhoMin = std::min(d.RhoMin, d.Rho(i)), d.RhoMax = std::max(d.RhoMax, d.Rho(i));
    d.RhoMinDeriv = d.RhoMin, d.RhoMaxDeriv = d.RhoMax;
    d.OccHeavy = 0; // no heavy-atom term in the derivative curve
    float K = 0, B = 0, kd = 0, bd = 0;
    int status = 0;
    NormalizeNativeDerivative(K, B, kd, bd, 0, status);
    NormalizeNativeDerivative(K, B, kd, bd, 1, status);
    EXPECT_NE(Listing().find(" Btd < Btp"), std::string::npos);
    EXPECT_FLOAT_EQ(bd, B);
}

TEST_F(HeavyAtomTest, WilsonPlotFailures) {
    struct Case {
        const char* what;
        int keep;       // reflections kept (0: none)
        bool emptyFirst; // the s^2 range starts below the data
    };
    const Case cases[] = {{"no reflections", 0, false}, {"first bin empty", 400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSymmetryState();
        CrystalData.Reset();
        HeavyAtomData.Reset();
        LoadDerivative();
        if (HasFatalFailure()) return;
        auto& d = HeavyAtomData;
        d.nrefl = c.keep;
        d.RhoMin = 1e30f, d.RhoMax = -1e30f;
        for (int i = 1; i <= d.nrefl; ++i) d.RhoMin = std::min(d.RhoMin, d.Rho(i)), d.RhoMax = std::max(d.RhoMax, d.Rho(i));
        if (c.emptyFirst) d.RhoMin -= (d.RhoMax - d.RhoMin);
        float K = 0, B = 0, kd = 0, bd = 0;
        int status = 0;
        NormalizeNativeDerivative(K, B, kd, bd, 0, status);
        EXPECT_EQ(status, -1);
        const std::string listing = Listing();
        if (c.keep == 0) EXPECT_NE(listing.find(" *** error *** no reflections supplied"), std::string::npos);
        else EXPECT_NE(listing.find("Some problems in Wilson-plot procedure"), std::string::npos);
    }
}

TEST_F(HeavyAtomTest, SigmaAOfADerivativeByShell) {
    LoadDerivative();
    if (HasFatalFailure()) return;
    auto& d = HeavyAtomData;
    for (int i = 1; i <= d.nrefl; ++i) d.DWeight(i) = -7;
    d.FDeriv(1, 1) = 0; // not positive: keeps its DWeight
    sigmaAheavy(1, 0);
    EXPECT_EQ(d.NMeasDeriv, d.nrefl - 1);
    ASSERT_FALSE(d.ShellSigmaA.empty());
    for (size_t i = 0; i < d.ShellSigmaA.size(); ++i) {
        EXPECT_GE(d.ShellSigmaA[i], 0.05f);
        EXPECT_GE(d.ShellD[i], 0.0f);
        EXPECT_LE(d.ShellD[i], 1.0f);
    }
    EXPECT_EQ(d.DWeight(1), -7.0f);
    EXPECT_EQ(d.SigmaARefl(1), 0.0f);
    EXPECT_GT(d.SigmaARefl(2), 0.0f);
    // a derivative close to the native correlates strongly at low resolution
    EXPECT_GT(d.ShellSigmaA.front(), 0.5f);
    // no positive derivative amplitude: nothing stored, no error
    for (int i = 1; i <= d.nrefl; ++i) d.FDeriv(i, 1) = -1;
    sigmaAheavy(1, 0);
    EXPECT_EQ(d.NMeasDeriv, 0);
    EXPECT_TRUE(d.ShellSigmaA.empty());
}

} // namespace

TEST_F(HeavyAtomTest, ResultsLandInTheReflectionStore) {
    // The fixture's data once through the section's own arrays and once
    // through the reflection store: the same estimates, left in the store's
    // columns, the stored list and the reflection counts.
    LoadDerivative();
    if (HasFatalFailure()) return;
    auto& d = HeavyAtomData;
    const int n = d.nrefl;
    for (int i = 7; i <= n; i += 50) d.FDeriv(i, 1) = -1; // not measured in the derivative
    const HeavyAtomDataBlock input = d;
    const CrystalDataBlock content = CrystalData;
    ReflectionCounts.NPhasing = 900;
    ReflectionCounts.NWeak = 1000;
    int status = 0;
    HeavyAtomDataSection(status);
    ASSERT_GE(status, 0) << Listing();
    const HeavyAtomDataBlock direct = d;
    const int heavyDirect = CrystalData.speciesInCell(d.DerivSpecies(1));

    // the same data in the stored list and the working set
    CrystalData = content;
    ReflectionStoreSize.nreflDim = n;
    ReflectionStoreSize.ExtraColumnCount = 1;
    ReflectionCounts.DerivativeKind = 2;
    ReflectionCounts.NStored = ReflectionCounts.nrefl = n;
    ReflectionCounts.NPhasing = 900;
    ReflectionCounts.NWeak = 1000;
    AllocRiflessiNew(1);
    auto& N = RiflessiNew;
    for (int i = 1; i <= n; ++i) {
        const size_t ii = static_cast<size_t>(i);
        N.RnIndices(1, ii) = input.H(i), N.RnIndices(2, ii) = input.K(i), N.RnIndices(3, ii) = input.L(i);
        N.RnFObs(ii) = input.FNative(i), N.RnSigmaF(ii) = input.SigFNative(i);
        N.RnS2(ii) = input.Rho(i);
        N.RnPhaseCode(ii) = input.PhaseCode(i);
    }
    ReflectionDataState = 2;
    SaveReflectionCounts(); // the loader starts from the saved counts
    int loaded = 0;
    LoadReflectionArrays(loaded, 1);
    ASSERT_EQ(loaded, 0);
    auto& R = Riflessi;
    ASSERT_TRUE(RiflessiHoldsDerivatives(n, 1));
    for (int i = 1; i <= n; ++i) {
        const size_t ii = static_cast<size_t>(i);
        R.epsilon(ii) = 1, R.multiplicity(ii) = 1;
        R.aux56(ii) = input.FNative(i), R.aux57(ii) = Word4::FromReal(input.SigFNative(i));
        R.aux50(ii, 1) = Word4::FromReal(input.FDeriv(i, 1)), R.aux51(ii, 1) = Word4::FromReal(input.SigFDeriv(i, 1));
    }
    d.Allocate(n, 1); // nothing left in the section's own arrays
    d.FNative.fill(0);
    HeavyAtomDataSection(status);
    ASSERT_GE(status, 0) << Listing();

    EXPECT_FLOAT_EQ(d.KNative, direct.KNative);
    EXPECT_FLOAT_EQ(d.KDeriv, direct.KDeriv);
    EXPECT_FLOAT_EQ(d.BDeriv, direct.BDeriv);
    EXPECT_EQ(CrystalData.speciesInCell(d.DerivSpecies(1)), heavyDirect);
    EXPECT_EQ(heavyDirect, direct.HeavyCount(direct.DerivSpecies(1)));
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const size_t ii = static_cast<size_t>(i);
        EXPECT_EQ(R.hkl(1, ii), input.H(i));
        EXPECT_FLOAT_EQ(R.aux53(ii, 1).f(), direct.FhEst(i, 1));
        EXPECT_FLOAT_EQ(R.aux54(ii, 1).f(), direct.SigFhEst(i, 1));
        EXPECT_FLOAT_EQ(R.aux55(ii, 1).f(), direct.EhDeriv(i, 1));
        EXPECT_FLOAT_EQ(N.RnDerivative1(ii, 1), direct.FhEst(i, 1));
        EXPECT_FLOAT_EQ(N.RnDerivative3(ii, 1), direct.EhDeriv(i, 1));
        // the native data on the absolute scale, in the store and reloaded
        EXPECT_FLOAT_EQ(R.aux56(ii), direct.FNative(i));
        EXPECT_FLOAT_EQ(N.RnFObs(ii), direct.FNative(i));
        EXPECT_FLOAT_EQ(R.fObs(ii), direct.FNative(i));
        EXPECT_EQ(R.eOrder(ii), i);
        if (input.FDeriv(i, 1) < 0) {
            EXPECT_EQ(R.aux53(ii, 1).f(), -1.0f);
            EXPECT_EQ(R.aux54(ii, 1).f(), 0.0f);
        }
        if (HasFailure()) break;
    }

    // The derivative's slots: what the E step of its heavy-atom Wilson plot
    // leaves in the reflection counts, counted here from its E values.
    int strong = 0, weak = 0;
    std::vector<float> fh;
    for (int i = 1; i <= n; ++i) {
        if (d.FhEst(i, 1) < 0) continue;
        fh.push_back(d.FhEst(i, 1));
        if (d.EhDeriv(i, 1) > 1.2f) ++strong;
        else if (d.EhDeriv(i, 1) <= 0.3f) ++weak;
    }
    std::sort(fh.rbegin(), fh.rend());
    const auto& st = d.DerivStats(1);
    EXPECT_EQ(st[0], static_cast<float>(std::min(900, strong)));
    EXPECT_EQ(st[1], static_cast<float>(std::min(1000, weak)));
    EXPECT_EQ(st[2], fh[static_cast<size_t>(7 * (fh.size() / 10) - 1)]);
    EXPECT_EQ(st[3], ReflectionCounts.WilsonB);
    EXPECT_EQ(st[4], ReflectionCounts.WilsonK);
    EXPECT_GT(st[4], 0.0f);
    EXPECT_EQ(static_cast<int>(st[0]), ReflectionCounts.NPhasing);
    EXPECT_EQ(static_cast<int>(st[1]), ReflectionCounts.NWeak);
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(st[k], direct.DerivStats(1)[k]) << k;

    AllocRiflessi(0);
    AllocRiflessiNew(0);
    ReflectionDataState = 0;
}
