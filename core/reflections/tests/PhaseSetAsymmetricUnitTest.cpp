// Phase-set MTZ files: rows in the reciprocal asymmetric unit with their
// phases carried along, the files of the EDM set named by the caller, and
// the closing lines of the calling procedure.
#include <ccp4/cmtzlib.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "ReflTestSupport.h"
#include "core/data/Allocation.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzWriting.h"
#include "core/reflections/PhaseSetMtz.h"
#include "core/util/CoreBlocks.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

constexpr double kPi = 3.141592653589793;

// F(h) = sum over atoms and general positions x' = Rx + t of
// exp(2 pi i h.x'), point atoms of unit weight.
std::complex<double> DirectF(int h, int k, int l) {
    static const double atoms[][3] = {{0.113, 0.271, 0.389}, {0.407, 0.052, 0.731}, {0.823, 0.614, 0.197}, {0.291, 0.877, 0.543}};
    const auto& S = SymmetryData;
    std::complex<double> f = 0;
    for (const auto& a : atoms)
        for (int p = 1; p <= S.generalPositionCount; ++p) {
            double hx = 0;
            const int hkl[3] = {h, k, l};
            for (int r = 1; r <= 3; ++r) {
                double x = S.trans(static_cast<std::size_t>(p))(r);
                for (int c = 1; c <= 3; ++c) x += S.rot(static_cast<std::size_t>(p))(r, c) * a[c - 1];
                hx += hkl[r - 1] * x;
            }
            f += std::polar(1.0, 2.0 * kPi * hx);
        }
    return f;
}

double PhaseDegrees(std::complex<double> f) {
    double p = std::arg(f) * 180.0 / kPi;
    return p <= 0.0 ? p + 360.0 : p;
}

double PhaseGap(double a, double b) {
    const double g = std::fabs(std::fmod(a - b + 720.0, 360.0));
    return std::min(g, 360.0 - g);
}

struct Table {
    std::vector<std::string> labels;
    std::vector<char> types;
    std::vector<std::vector<float>> rows;
    int Col(const std::string& l) const {
        for (std::size_t c = 0; c < labels.size(); ++c)
            if (labels[c] == l) return static_cast<int>(c);
        return -1;
    }
};

Table Read(const std::string& name) {
    Table t;
    CMtz::MTZ* m = CMtz::MtzGet(name.c_str(), 1);
    if (!m) return t;
    char lab[200][31], typ[200][3];
    int setid[200];
    const int nc = CMtz::MtzListColumn(m, lab, typ, setid);
    std::vector<CMtz::MTZCOL*> cols;
    for (int c = 0; c < nc; ++c) {
        t.labels.push_back(lab[c]);
        t.types.push_back(typ[c][0]);
        cols.push_back(CMtz::MtzColLookup(m, lab[c]));
    }
    for (int i = 0; i < CMtz::MtzNref(m); ++i) {
        std::vector<float> row;
        for (auto* c : cols) row.push_back(c->ref[i]);
        t.rows.push_back(row);
    }
    CMtz::MtzFree(m);
    return t;
}

class PhaseSetRows : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        PhaseSetSwitches.Reset();
        DataSettings.Reset();
        FreeRFlags.Reset();
        LineBuffers.Reset();
        stem_ = std::string(::testing::TempDir()) + "asu";
    }
    void TearDown() override {
        AllocFinalPhases(2, 0, 0);
        AllocRiflessi(2);
        PhaseSetSwitches.Reset();
        LineBuffers.Reset();
        QuietListing::TearDown();
    }
    // Reflections of the index list that are present in the group, with
    // the phases and amplitudes of the model at the indices as given.
    void Fill(const std::vector<std::array<int, 3>>& indices) {
        hkl_.clear();
        for (const auto& h : indices)
            if (SystematicAbsenceTest(h[0], h[1], h[2]) == 0 && std::abs(DirectF(h[0], h[1], h[2])) > 0.05) hkl_.push_back(h);
        const int n = static_cast<int>(hkl_.size());
        auto& C = ReflectionCounts;
        C.nrefl = n;
        C.numbgen = 0;
        C.NStored = n;
        C.PhasesPresent = 0;
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessi(1);
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const auto& h = hkl_[ii - 1];
            for (int c = 0; c < 3; ++c) Riflessi.hkl(c + 1, ii) = h[static_cast<std::size_t>(c)];
            const std::complex<double> f = DirectF(h[0], h[1], h[2]);
            Riflessi.fObs(ii) = static_cast<float>(std::abs(f));
            Riflessi.sigmaF(ii) = 0.1f;
            Riflessi.fCalc(ii) = static_cast<float>(std::abs(f));
            Riflessi.phaseCurrent(ii) = static_cast<int>(std::lround(PhaseDegrees(f)));
            if (Riflessi.phaseCurrent(ii) == 0) Riflessi.phaseCurrent(ii) = 360;
            Riflessi.phase2(ii) = Riflessi.phaseCurrent(ii);
            Riflessi.phaseWeight(ii) = 0.8f;
            Riflessi.phaseCode(ii) = 1;
        }
    }
    std::string stem_;
    std::vector<std::array<int, 3>> hkl_;
};

const std::vector<std::array<int, 3>> kIndices = {
    {-1, 2, 3}, {2, -3, -1}, {1, -2, 3}, {-3, -1, -2}, {2, 1, -4}, {-2, -2, 1}, {0, -3, 2}, {1, 0, -3},
    {-4, 3, 0}, {3, -1, 2},  {0, 0, -3}, {0, -2, 0},   {-1, -1, -1}, {4, -2, -3}, {-2, 5, -1}, {1, 2, 3},
};

} // namespace

// Every row lands in the asymmetric unit of the library (mapping a row a
// second time leaves it where it is), and its amplitude and phase are those
// of the model at the written indices: the phase follows the operator and
// the Friedel sign that moved the indices.
TEST_F(PhaseSetRows, PhasesFollowTheIndicesIntoTheAsymmetricUnit) {
    struct Case {
        const char* group;
        bool kept;
    } cases[] = {
        {"p 21 21 21", false}, {"p 1 21 1", false}, {"p 41", false},     {"p 61", false},
        {"c 1 2/c 1", false},  {"p 43 21 2", false}, {"p 1 21 1", true}, {"p 21 21 21", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + (c.kept ? ", kept set" : ", current set"));
        ASSERT_EQ(UseSpaceGroup(c.group), 0);
        Fill(kIndices);
        ASSERT_GE(hkl_.size(), 5u);
        const int n = static_cast<int>(hkl_.size());
        int status = -5;
        std::string name;
        std::string fc = "FC", phic = "PHIC";
        if (c.kept) {
            AllocFinalPhases(1, n, 1);
            TrialFigures fig{};
            fig[0] = Word4::FromReal(4.0f);
            fig[2] = Word4::FromReal(0.5f);
            KeepFinalPhases(1, 1, fig);
            Array1<float> fom(1, 0.5f);
            Array1<int32_t> slot(1, 1);
            StoreKeptList(fom, slot, 1);
            StorePhaseSetsMtz(stem_, "job", 1, 0, 1, 0, status, &name);
        } else {
            StorePhaseSetsMtz(stem_, "job", 1, 2, 0, 0, status, &name);
        }
        EXPECT_EQ(status, 0);
        const Table t = Read(name);
        ASSERT_EQ(t.rows.size(), hkl_.size()) << Listing();
        const int cf = t.Col(fc), cp = t.Col(phic), cw = t.Col("FOM"), ca = t.Col("HLA"), cb = t.Col("HLB");
        ASSERT_GE(cf, 0);
        ASSERT_GE(cp, 0);
        // Mapping the written rows again moves nothing.
        std::vector<float> again;
        for (const auto& r : t.rows) again.insert(again.end(), {r[0], r[1], r[2], r[static_cast<std::size_t>(cp)]});
        const std::vector<float> before = again;
        MapRowsToAsymmetricUnit(again, 4, {3});
        EXPECT_EQ(again, before);
        int moved = 0;
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            const auto& r = t.rows[i];
            const int h = static_cast<int>(r[0]), k = static_cast<int>(r[1]), l = static_cast<int>(r[2]);
            SCOPED_TRACE(std::to_string(hkl_[i][0]) + " " + std::to_string(hkl_[i][1]) + " " + std::to_string(hkl_[i][2]) + " -> " +
                         std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l));
            if (h != hkl_[i][0] || k != hkl_[i][1] || l != hkl_[i][2]) ++moved;
            const std::complex<double> f = DirectF(h, k, l);
            EXPECT_NEAR(r[static_cast<std::size_t>(cf)], std::abs(f), 1e-3 * std::abs(f) + 1e-4);
            EXPECT_LT(PhaseGap(r[static_cast<std::size_t>(cp)], PhaseDegrees(f)), 0.6);
            // The coefficients point along the written phase.
            const double back = std::atan2(r[static_cast<std::size_t>(cb)], r[static_cast<std::size_t>(ca)]) * 180.0 / kPi;
            EXPECT_LT(PhaseGap(back, r[static_cast<std::size_t>(cp)]), 0.05);
            EXPECT_FLOAT_EQ(r[static_cast<std::size_t>(cw)], 0.8f);
        }
        EXPECT_GT(moved, 0);
        // The working set keeps its own indices.
        for (int i = 1; i <= n; ++i)
            EXPECT_EQ(Riflessi.hkl(1, static_cast<std::size_t>(i)), hkl_[static_cast<std::size_t>(i - 1)][0]);
        AllocFinalPhases(2, 0, 0);
        std::remove(name.c_str());
    }
}

// The data alone (mode 0) are written as stored, with the known phases.
TEST_F(PhaseSetRows, DataAloneKeepTheStoredIndices) {
    ASSERT_EQ(UseSpaceGroup("p 21 21 21"), 0);
    Fill(kIndices);
    ReflectionCounts.PhasesPresent = 1;
    int status = -5;
    std::string name;
    StorePhaseSetsMtz(stem_, "job", 0, 0, 0, 0, status, &name);
    EXPECT_EQ(name, stem_ + "_0_vek.mtz");
    const Table t = Read(name);
    ASSERT_EQ(t.rows.size(), hkl_.size());
    ASSERT_EQ(t.labels, (std::vector<std::string>{"H", "K", "L", "PUB", "F", "SIGF", "FreeR_flag"}));
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<int>(t.rows[i][static_cast<std::size_t>(c)]), hkl_[i][static_cast<std::size_t>(c)]);
        EXPECT_FLOAT_EQ(t.rows[i][3], static_cast<float>(Riflessi.phase2(i + 1)));
    }
    std::remove(name.c_str());
}

// Negative modes write into the file the caller named in the second line
// buffer; -99 gives the EDM columns of the current arrays.
TEST_F(PhaseSetRows, NegativeModesWriteTheCallersFile) {
    ASSERT_EQ(UseSpaceGroup("p 1 21 1"), 0);
    Fill(kIndices);
    Riflessi.phaseWeight(2) = 0.0005f;
    struct Case {
        int mode, trial;
        std::vector<std::string> labels;
        const char* types;
    } cases[] = {
        {-99, 1, {"H", "K", "L", "F", "SIGF", "FreeR_flag", "PHI_EDM", "WT_EDM", "HLA", "HLB", "HLC", "HLD"}, "HHHFQIPWAAAA"},
        {-88, 0, {"H", "K", "L", "F", "SIGF", "FreeR_flag"}, "HHHFQI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string file = std::string(::testing::TempDir()) + "edm_named.mtz";
        std::remove(file.c_str());
        LineBuffers.line(2) = Padded(file, LineBuffersBlock::kLength);
        int status = -5;
        std::string name;
        StorePhaseSetsMtz(stem_, "job", c.mode, c.trial, 0, 0, status, &name);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(name, file);
        const Table t = Read(file);
        ASSERT_EQ(t.labels, c.labels) << Listing();
        EXPECT_EQ(std::string(t.types.begin(), t.types.end()), c.types);
        ASSERT_EQ(t.rows.size(), hkl_.size());
        if (c.mode == -99) {
            // Row 2: a weight below 0.001 is written 0 with zero coefficients.
            EXPECT_FLOAT_EQ(t.rows[1][7], 0.0f);
            for (std::size_t k = 8; k < 12; ++k) EXPECT_FLOAT_EQ(t.rows[1][k], 0.0f);
            EXPECT_FLOAT_EQ(t.rows[0][7], 0.8f);
        }
        std::remove(file.c_str());
    }
    // No name from the caller: a message, no file, and the run goes on.
    LineBuffers.Reset();
    int status = -5;
    std::string name = "x";
    StorePhaseSetsMtz(stem_, "job", -99, 1, 0, 0, status, &name);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name, "");
    EXPECT_NE(Flat().find("No MTZ file produced"), std::string::npos);
    EXPECT_EQ(ReflectionCounts.PhasesPresent, 0);
}

// The closing lines of the calling procedure go to the listing before the
// file is written.
TEST_F(PhaseSetRows, ClosingLinesFollowTheModeAndTheRun) {
    ASSERT_EQ(UseSpaceGroup("p 1"), 0);
    Fill(kIndices);
    const std::string file = std::string(::testing::TempDir()) + "edm_closing.mtz";
    struct Case {
        const char* what;
        int mode, trial, print, zubi, phantom;
        const char* line; // expected text, or "" for none
    } cases[] = {
        {"ab initio", 1, 3, 1, 0, 0, "\n End of Ab Initio Structure Solution.\n"},
        {"phantom", 2, 3, 1, 0, 1, "\n End of Phantom Derivative procedure.\n"},
        {"edm", -99, 1, 1, 0, 0, "\n End of EDM recycling.\n"},
        {"edm without its closing", -88, 1, 1, 0, 0, ""},
        {"molecular replacement", 1, 3, 1, 1, 0, ""},
        {"not printed", 1, 3, 0, 0, 0, ""},
        {"known phases", 0, 0, 1, 0, 0, "\n Known phases stored (MTZ format) in file:\n     "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseSetSwitches.ZubiRun = c.zubi;
        PhaseSetSwitches.PhantomRun = c.phantom;
        LineBuffers.line(2) = Padded(file, LineBuffersBlock::kLength);
        const std::size_t before = Listing().size();
        int status = -5;
        std::string name;
        StorePhaseSetsMtz(stem_, "job", c.mode, c.trial, 0, c.print, status, &name);
        EXPECT_EQ(status, 0);
        const std::string added = Listing().substr(before);
        if (*c.line == 0) {
            EXPECT_EQ(added.find("End of"), std::string::npos) << added;
            EXPECT_EQ(added.find("Known phases stored"), std::string::npos) << added;
        } else if (c.mode == 0) {
            EXPECT_EQ(added, std::string(c.line) + name + "\n");
        } else {
            EXPECT_EQ(added, std::string(c.line));
        }
        std::remove(name.c_str());
    }
}

// Kept sets with a negative mode go to the caller's file too: one EDM set
// of the kept trial, its rows in the asymmetric unit.
TEST_F(PhaseSetRows, KeptSetOfTheEdmGoesToTheCallersFile) {
    ASSERT_EQ(UseSpaceGroup("p 1 21 1"), 0);
    Fill(kIndices);
    const int n = static_cast<int>(hkl_.size());
    AllocFinalPhases(1, n, 1);
    TrialFigures fig{};
    fig[0] = Word4::FromReal(9.0f);
    fig[2] = Word4::FromReal(0.4f);
    KeepFinalPhases(1, 1, fig);
    Array1<float> fom(1, 0.4f);
    Array1<int32_t> slot(1, 1);
    StoreKeptList(fom, slot, 1);
    const std::string file = std::string(::testing::TempDir()) + "edm_kept.mtz";
    std::remove(file.c_str());
    LineBuffers.line(2) = Padded(file, LineBuffersBlock::kLength);
    int status = -5;
    std::string name;
    StorePhaseSetsMtz(stem_, "job", -99, 0, 1, 0, status, &name);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name, file);
    const Table t = Read(file);
    ASSERT_EQ(t.labels, (std::vector<std::string>{"H", "K", "L", "F", "SIGF", "FreeR_flag", "PHI_EDM", "WT_EDM", "HLA", "HLB", "HLC", "HLD"}))
        << Listing();
    ASSERT_EQ(t.rows.size(), hkl_.size());
    for (const auto& r : t.rows) {
        const std::complex<double> f = DirectF(static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]));
        EXPECT_LT(PhaseGap(r[6], PhaseDegrees(f)), 0.6);
        EXPECT_NEAR(r[3], std::abs(f), 1e-3 * std::abs(f) + 1e-4);
    }
    std::remove(file.c_str());
}
