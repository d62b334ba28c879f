// Kept trial phase sets in one MTZ file, the trial list file and the
// trial table.
#include <ccp4/cmtzlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ReflTestSupport.h"
#include "core/data/Allocation.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/TrialPhases.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzWriting.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/PhaseSetMtz.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"

using namespace vek;
using namespace refltest;

TEST(PhaseSetLabels, FollowTheSuffixRules) {
    struct Case {
        const char* base;
        int j, t, sets;
        bool zubi, extrapolated;
        const char* label;
    } cases[] = {
        {"FC", 1, 12, 2, false, false, "FC1_12"},
        {"HLA", 1, 12, 2, false, false, "HLA1_12"},
        {"HLD", 2, 31, 2, false, true, "HLD_FL2_31"},
        {"PHI_FL", 2, 31, 2, false, true, "PHI_FL2_31"},
        {"PHIC", 10, 12345, 12, false, false, "PHIC*_12345"},
        {"FC", 3, 7, 3, true, false, "FC_3"},
        {"HLA", 3, 7, 3, true, true, "HLA_3"},
        {"FC", 1, 7, 1, false, false, "FC"},
        {"HLB", 1, 7, 1, true, true, "HLB_FL"},
        {"HLB", 1, 7, 1, false, false, "HLB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PhaseSetLabel(c.base, c.j, c.t, c.sets, c.zubi, c.extrapolated), c.label);
    }
}

namespace {

class KeptSets : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        PhaseSetSwitches.Reset();
        ASSERT_NO_FATAL_FAILURE(ReadKnownStructure());
        n_ = ReflectionCounts.nrefl;
        AllocFinalPhases(1, n_, 2);
        // Two trials, 12 and 31, with their own phases, weights and amplitudes.
        for (int s = 1; s <= 2; ++s) {
            for (int i = 1; i <= n_; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                Riflessi.phaseCurrent(ii) = 1 + (7 * i + 100 * s) % 360;
                Riflessi.phaseWeight(ii) = i == 5 ? 0.0005f : 0.1f * s + 0.002f * static_cast<float>(i % 100);
                Riflessi.fCalc(ii) = 10.0f * s + static_cast<float>(i);
            }
            TrialFigures fig{};
            fig[0] = Word4::FromReal(s == 1 ? 12.0f : 31.0f);
            fig[2] = Word4::FromReal(s == 1 ? 0.61f : 0.55f);
            KeepFinalPhases(1, s, fig);
        }
        Array1<float> fom(2);
        Array1<int32_t> slot(2);
        fom(1) = 0.61f;
        fom(2) = 0.55f;
        slot(1) = 1;
        slot(2) = 2;
        StoreKeptList(fom, slot, 2);
        stem_ = std::string(::testing::TempDir()) + "kept";
    }
    void TearDown() override {
        AllocFinalPhases(2, 0, 0);
        AllocRiflessi(2);
        AllocRiflessiNew(2);
        DataStoreTest::TearDown();
    }
    int n_ = 0;
    std::string stem_;
};

} // namespace

TEST_F(KeptSets, TwoTrialsGiveTheirColumnsTheListFileAndTheTable) {
    int status = -5;
    std::string written;
    StorePhaseSetsMtz(stem_, "job", 1, 0, 2, 1, status, &written);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(written, stem_ + "_vek.mtz");
    CMtz::MTZ* m = CMtz::MtzGet(written.c_str(), 1);
    ASSERT_NE(m, nullptr) << Listing();
    const char* labels[] = {"H", "K", "L", "F", "SIGF", "FreeR_flag", "FC1_12", "PHIC1_12", "FOM1_12", "HLA1_12", "HLB1_12",
                            "HLC1_12", "HLD1_12", "FC2_31", "PHIC2_31", "FOM2_31", "HLA2_31", "HLB2_31", "HLC2_31", "HLD2_31"};
    const char* types = "HHHFQIFPWAAAAFPWAAAA";
    ASSERT_EQ(CMtz::MtzNumActiveCol(m), 20);
    std::vector<CMtz::MTZCOL*> col;
    for (int c = 0; c < 20; ++c) {
        SCOPED_TRACE(labels[c]);
        col.push_back(CMtz::MtzColLookup(m, labels[c]));
        ASSERT_NE(col.back(), nullptr);
        EXPECT_EQ(col.back()->type[0], types[c]);
    }
    ASSERT_EQ(CMtz::MtzNref(m), n_);
    for (int r = 0; r < n_; ++r) {
        const int i = r + 1;
        const auto ii = static_cast<std::size_t>(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(col[0]->ref[r]), Riflessi.hkl(1, ii));
        EXPECT_FLOAT_EQ(col[3]->ref[r], Riflessi.fObs(ii));
        EXPECT_FLOAT_EQ(col[5]->ref[r], Riflessi.freeFlag(ii));
        for (int s = 1; s <= 2; ++s) {
            const int base = 6 + (s - 1) * 7;
            const float phase = static_cast<float>(1 + (7 * i + 100 * s) % 360);
            EXPECT_FLOAT_EQ(col[static_cast<std::size_t>(base)]->ref[r], 10.0f * s + static_cast<float>(i));
            EXPECT_FLOAT_EQ(col[static_cast<std::size_t>(base + 1)]->ref[r], phase);
            const float a = col[static_cast<std::size_t>(base + 3)]->ref[r], b = col[static_cast<std::size_t>(base + 4)]->ref[r];
            if (i == 5) {
                // A weight below 0.001: 0 with four zero coefficients.
                EXPECT_FLOAT_EQ(col[static_cast<std::size_t>(base + 2)]->ref[r], 0.0f);
                EXPECT_FLOAT_EQ(a, 0.0f);
                EXPECT_FLOAT_EQ(b, 0.0f);
            } else {
                EXPECT_NEAR(col[static_cast<std::size_t>(base + 2)]->ref[r], 0.1f * s + 0.002f * static_cast<float>(i % 100), 1e-5);
                // The coefficients point along the set's phase.
                const double back = std::fmod(std::atan2(b, a) * 180.0 / 3.141592653589793 + 360.0, 360.0);
                const double gap = std::fabs(back - std::fmod(phase, 360.0f));
                EXPECT_LT(std::min(gap, 360.0 - gap), 0.05);
            }
        }
    }
    CMtz::MtzFree(m);
    // The trial list file of the launcher.
    std::ifstream pha(stem_ + "_Vek200x.pha");
    std::stringstream text;
    text << pha.rdbuf();
    EXPECT_EQ(text.str(), written + "\n 2\n"
                                    "      12 ;    0.610 ; H K L F SIGF FreeR_flag PHIC1_12 FOM1_12 FC1_12 \n"
                                    "      31 ;    0.550 ; H K L F SIGF FreeR_flag PHIC2_31 FOM2_31 FC2_31 \n");
    const std::string L = Listing();
    EXPECT_NE(L.find(" 2 set(s) of phases and weights stored (MTZ format) in file:\n   " + written), std::string::npos);
    EXPECT_NE(L.find("      Trial      FOM  \n"), std::string::npos);
    EXPECT_NE(L.find("         12     0.610\n"), std::string::npos);
    EXPECT_NE(L.find("         31     0.550\n"), std::string::npos);
    EXPECT_NE(L.find(" End of Ab Initio Structure Solution."), std::string::npos);
    std::remove(written.c_str());
}

// With known phases the table gives each set's phase errors against them,
// measured on the fetched set with the known phases in force.
TEST_F(KeptSets, KnownPhasesGiveTheErrorsOfEachSet) {
    struct Asked {
        int label, n;
        int32_t present, firstPhase;
    };
    static std::vector<Asked> asked;
    asked.clear();
    LsqCoreHooks.Reset();
    for (const bool hook : {false, true}) {
        SCOPED_TRACE(hook);
        std::rewind(listing_);
        if (hook)
            LsqCoreHooks.PhaseErrorVsReference = [](int label, int n, int, float& mpe, float& wmpe) {
                asked.push_back({label, n, ReflectionCounts.PhasesPresent, Riflessi.phaseCurrent(1)});
                mpe = static_cast<float>(label) + 0.25f;
                wmpe = static_cast<float>(label) + 0.5f;
            };
        ReflectionCounts.PhasesPresent = 1;
        int status = -5;
        std::string written;
        StorePhaseSetsMtz(stem_, "job", 1, 0, 2, 1, status, &written);
        EXPECT_EQ(status, 0);
        const std::string L = Listing();
        EXPECT_NE(L.find("      Trial      FOM       MPE     wMPE\n"), std::string::npos) << L;
        EXPECT_NE(L.find(hook ? "         12     0.610    12.25    12.50\n" : "         12     0.610     n.a.     n.a.\n"),
                  std::string::npos)
            << L;
        EXPECT_NE(L.find(hook ? "         31     0.550    31.25    31.50\n" : "         31     0.550     n.a.     n.a.\n"),
                  std::string::npos);
        std::remove(written.c_str());
    }
    ASSERT_EQ(asked.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(asked[s].label, s == 0 ? 12 : 31);
        EXPECT_EQ(asked[s].n, n_);
        EXPECT_EQ(asked[s].present, 1);
        EXPECT_EQ(asked[s].firstPhase, 1 + (7 + 100 * static_cast<int>(s + 1)) % 360);
    }
    LsqCoreHooks.Reset();
}

// Molecular replacement with one kept set and generated reflections: the
// extrapolated layout with its unsuffixed labels, no trial list file.
TEST_F(KeptSets, OneSetOfMolecularReplacementWithGeneratedReflections) {
    PhaseSetSwitches.ZubiRun = 1;
    std::remove((stem_ + "_Vek200x.pha").c_str());
    Array1<float> fom(1, 0.61f);
    Array1<int32_t> slot(1, 1);
    StoreKeptList(fom, slot, 1);
    // The last three stored reflections count as generated.
    ReflectionCounts.numbgen = 3;
    ReflectionCounts.nrefl = n_ - 3;
    int status = -5;
    std::string written;
    StorePhaseSetsMtz(stem_, "job", 1, 0, 1, 1, status, &written);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(written, stem_ + "_zubi.mtz");
    EXPECT_EQ(ReflectionCounts.numbgen, 3);
    CMtz::MTZ* m = CMtz::MtzGet(written.c_str(), 1);
    ASSERT_NE(m, nullptr) << Listing();
    std::vector<std::string> got;
    {
        char lab[100][31], typ[100][3];
        int csetid[100];
        const int nc = CMtz::MtzListColumn(m, lab, typ, csetid);
        for (int c = 0; c < nc; ++c) got.push_back(lab[c]);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"H", "K", "L", "F", "SIGF", "FreeR_flag", "F_FL", "SIGF_FL", "FWT", "PHIC", "FOM",
                                             "HLA_FL", "HLB_FL", "HLC_FL", "HLD_FL"}));
    ASSERT_EQ(CMtz::MtzNref(m), n_);
    CMtz::MTZCOL* f = CMtz::MtzColLookup(m, "F");
    CMtz::MTZCOL* ffl = CMtz::MtzColLookup(m, "F_FL");
    EXPECT_TRUE(CMtz::ccp4_ismnf(m, f->ref[n_ - 1]));
    EXPECT_FALSE(CMtz::ccp4_ismnf(m, f->ref[0]));
    EXPECT_FLOAT_EQ(ffl->ref[n_ - 1], Riflessi.fObs(static_cast<std::size_t>(n_)));
    CMtz::MtzFree(m);
    std::remove(written.c_str());
    EXPECT_FALSE(std::ifstream(stem_ + "_Vek200x.pha").good());
}
