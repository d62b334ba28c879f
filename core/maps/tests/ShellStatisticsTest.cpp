// R statistics of calculated against observed amplitudes, overall, by
// distribution and per resolution shell.
#include "MapsTestSupport.h"

#include "core/maps/ShellStatistics.h"

namespace mapstest {
namespace {

class ShellStatisticsTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        ShellStatisticsSettings.Reset();
        ShellSummaryTable.Reset();
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.fObs, &Riflessi.sigmaF, &Riflessi.fCalc, &Riflessi.phaseWeight, &Riflessi.sinTheta2})
            if (a->allocated()) a->Release();
        MapsTest::TearDown();
    }
    // n reflections, d from 4 Å down to 0.8 Å, Fcalc = Fobs / 2 with an
    // error of e on every third one.
    static void Load(int n, float e) {
        for (auto* a : {&Riflessi.fObs, &Riflessi.sigmaF, &Riflessi.fCalc, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) {
            if (a->allocated()) a->Release();
            a->Allocate(n);
        }
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const float d = 4.0f - 3.2f * static_cast<float>(i - 1) / static_cast<float>(std::max(1, n - 1));
            Riflessi.sinTheta2(ii) = 0.25f / (d * d);
            Riflessi.fObs(ii) = 10.0f + static_cast<float>(i % 7);
            Riflessi.sigmaF(ii) = 1.0f;
            Riflessi.fCalc(ii) = Riflessi.fObs(ii) / 2.0f + (i % 3 == 0 ? e : 0.0f);
            Riflessi.phaseWeight(ii) = 1.0f;
        }
        ReflectionCounts.ResolutionLimit = 0.8f;
    }
};

TEST_F(ShellStatisticsTest, OverallRAndShellsAgreeWithADirectSum) {
    Load(50, 1.0f);
    double so = 0, sc = 0;
    for (std::size_t i = 1; i <= 50; ++i) {
        so += Riflessi.fObs(i);
        sc += Riflessi.fCalc(i);
    }
    const double k = so / sc;
    double sd = 0;
    for (std::size_t i = 1; i <= 50; ++i) sd += std::fabs(Riflessi.fObs(i) - k * Riflessi.fCalc(i));
    StatErre_perShell(50);
    const std::string out = Listing();
    const auto at = out.find(" Subr. StatErre_perShell: Rf%");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(out.substr(at + 29, 15)), 100.0 * sd / so, 1e-4);
    for (const char* t : {" --- Rf % - Distribuzione in f.ne di Fobs ---", " --- Rf % - Distribuzione in f.ne di Fo/sigmaFo ---",
                          " --- Rf % - Distribuzione in f.ne di Risoluzione ---", " Resolution based scale: R% =",
                          "            All        50"}) {
        SCOPED_TRACE(t);
        EXPECT_NE(out.find(t), std::string::npos);
    }
    ShellRatioTable(50);
    EXPECT_EQ(ShellSummaryTable.ShellCount, 5);
    EXPECT_FLOAT_EQ(ShellSummaryTable.Count[0], 10.0f);
    EXPECT_NEAR(ShellSummaryTable.Ratio[5], 100.0 * sc / so, 1e-3);
    EXPECT_LE(ShellSummaryTable.Upper[0], ShellSummaryTable.Lower[1]);
}

TEST_F(ShellStatisticsTest, MissingFcalcAndEmptyShellsAreReportedNotDivided) {
    Load(3, 0.0f);
    ReflectionCounts.PhasesPresent = 1;
    for (std::size_t i = 1; i <= 3; ++i) Riflessi.fCalc(i) = 0.0f;
    StatErre_perShell(3);
    EXPECT_NE(Listing().find(" Subroutine StatErre_perShell:      *** Fcalc not available! ***"), std::string::npos);
    EXPECT_EQ(Listing().find("STATISTICHE"), std::string::npos);
    // Three reflections fill only the last shell.
    Load(3, 0.0f);
    StatErre_perShell(3);
    EXPECT_NE(Listing().find("    1)  no reflections"), std::string::npos) << Listing();
    EXPECT_EQ(Listing().find("nan"), std::string::npos);
}

} // namespace
} // namespace mapstest
