// The new peaks set against the old model: the 0.6 Å match through the
// symmetry images, how many are offered, the message and the choice, and
// the hand-over of the result and its map to the viewer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/Display2D.h"
#include "core/data/ReflectionBlocks.h"
#include "core/fourier/FourierProcedure.h"
#include "core/fourier/PeakComparison.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapArea.h"
#include "core/reflections/DataSection.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

namespace vek {
namespace {

class PeakComparisonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        ReflectionCounts.Reset();
        AtomCounts.Reset();
        FourierSetup.Reset();
        FourierSettings.Reset();
        DifferenceMapStatistics.Reset();
        FourierServices.Reset();
        PeakComparison.Reset();
        RunFlags.Reset();
        ThrowOnFatalStop();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        SetSpaceGroupTablePath(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
        float cell[13] = {10, 10, 10, 90, 90, 90};
        SetCell(cell);
        SymmetryData.SetSymbol("P 1 21 1");
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
        SetUpSymmetryTables();
        metricMarker = -1;
        SetupCellMetric();
        CrystalData.nSpecies = 1;
        CrystalData.speciesSymbol(1) = "C   ";
        FourierSettings.NewPeaks = 30;
        FourierSettings.MapKind = 1;
    }
    void TearDown() override {
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
        FourierServices.Reset();
        PeakComparison.Reset();
        FourierSettings.Reset();
        DataSectionContext.ProjectStem.clear();
        RunFlags.Reset();
        SetSpaceGroupTablePath("");
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        SetFatalStopHandler({});
    }
    static AtomRecord At(const char* label, float x, float y, float z) {
        AtomRecord a;
        a.X = x;
        a.Y = y;
        a.Z = z;
        a.ZCode = 60000;
        a.SpeciesCode = 10000;
        a.Biso = 2.5f;
        a.Label = Padded(label, 16);
        return a;
    }
    // The peaks, highest first, as the peak search leaves them.
    static void Peaks(const std::vector<AtomRecord>& peaks) {
        AtomArray records(peaks.begin(), peaks.end());
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].ZCode = static_cast<float>(100 - 10 * i);
            records[i].SpeciesCode = 0;
        }
        SyncMainModelToCore(records, {});
    }
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[512];
        std::size_t k;
        while ((k = std::fread(buf, 1, sizeof buf, listing_)) > 0) s.append(buf, k);
        return s;
    }
    std::FILE* listing_ = nullptr;
};

TEST_F(PeakComparisonTest, APeakWithinSixTenthsOfAnImageIsTheOldAtom) {
    // C1 at (0.2, 0.3, 0.4); its image (-x, y + 1/2, -z) is (0.8, 0.8, 0.6).
    struct Case {
        float dx; // Å along a from the image
        int32_t count;
    } cases[] = {{0.59f, 2}, {0.61f, 3}, {-0.59f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        PeakComparison.OldAtoms = {At("C1", 0.2f, 0.3f, 0.4f)};
        Peaks({At("Q", 0.8f + c.dx / 10.0f, 0.8f, 0.6f), At("Q", 0.05f, 0.05f, 0.05f)});
        int32_t status = -5;
        CompareNewPeaks(status, 0);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(AtomCounts.AtomCount, c.count);
        EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(1)), "C1");
        // The new atoms follow the old one with the peak species.
        EXPECT_EQ(std::abs(Atomi.AtCode(2)) / 10000, PeakSpeciesCode);
        EXPECT_EQ(PeakComparison.Accepted, c.count - 1);
    }
    EXPECT_NE(Listing().find("all 1 new peaks are accepted"), std::string::npos);
    EXPECT_NE(Listing().find("      2 new peak(s) accepted"), std::string::npos);
}

TEST_F(PeakComparisonTest, NewAtomsLabelledSizedAndMatchedAtomsGivenTheirHeights) {
    AllocMolcom(1);
    Display2D.Reset();
    Display2D.PeakSymbol = "Pk  ";
    AtomLabelCounters.Reset();
    AtomLabelCounters(PeakLabelSlot) = 4;
    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(2) = "O   ";
    CrystalData.speciesCovRadius(1) = 0.77f;
    CrystalData.speciesCovRadius(2) = 0.9f;
    FourierSettings.PrintLevel = 3;
    struct Case {
        int32_t mapKind;
        float height; // of C1 after the comparison
    } cases[] = {{1, 100.0f}, {3, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapKind);
        FourierSettings.MapKind = c.mapKind;
        AtomLabelCounters(PeakLabelSlot) = 4;
        AtomRecord c1 = At("C1", 0.2f, 0.3f, 0.4f);
        AtomRecord o1 = At("O1", 0.6f, 0.6f, 0.6f);
        o1.SpeciesCode = 20000;
        PeakComparison.OldAtoms = {c1, o1};
        // Peak 1 (height 100) is C1, peak 3 (80) lies on C1's image.
        Peaks({At("Q", 0.2f, 0.3f, 0.4f), At("Q", 0.1f, 0.1f, 0.1f), At("Q", 0.8f, 0.8f, 0.6f), At("Q", 0.3f, 0.6f, 0.9f)});
        int32_t status = 0;
        CompareNewPeaks(status, 0);
        ASSERT_EQ(AtomCounts.AtomCount, 4);
        // The peak label counter carries on.
        EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(3)), "Pk5");
        EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(4)), "Pk6");
        EXPECT_EQ(AtomLabelCounters(PeakLabelSlot), 6);
        // The old atoms keep their atomic-number codes; a matched one has
        // the height of its first peak beside them (not for a difference map).
        EXPECT_EQ(Atomi.AtPosition(4, 1), 60000.0f);
        ASSERT_EQ(PeakComparison.MatchedHeight.size(), 2u);
        EXPECT_EQ(PeakComparison.MatchedHeight[0], c.height);
        EXPECT_EQ(PeakComparison.MatchedHeight[1], 0.0f);
        // The new atoms are drawn from the largest species radius.
        ASSERT_GE(Display2D.DisplayAtomCount, 4);
        EXPECT_FLOAT_EQ(Molcom.McRadius(3), 0.3f);
        EXPECT_FLOAT_EQ(Molcom.McRadius(4), 0.3f);
        EXPECT_FLOAT_EQ(Display2D.OuterRadius[3], 1.8f);
        EXPECT_FLOAT_EQ(Molcom.McRadius(1), 0.77f / 3.0f);
    }
    // Above print level 2 the atomic parameters close the listing; the
    // accepted-atom table shows C1 with its peak's height (last case: a
    // difference map, its own value).
    const std::string listing = Listing();
    EXPECT_NE(listing.find("    1) C1        C      0.200     0.300     0.400      100.     1.000     2.500"), std::string::npos)
        << listing;
    EXPECT_NE(listing.rfind("Pk6"), std::string::npos);
    EXPECT_GT(listing.rfind("Pk6"), listing.rfind("new peak(s) accepted"));
    Display2D.Reset();
}

TEST_F(PeakComparisonTest, OnlyTheFirstUnmatchedPeaksAreOfferedWithTheirInformationLines) {
    PeakComparison.OldAtoms = {At("C1", 0.2f, 0.3f, 0.4f)};
    FourierSettings.NewPeaks = 2;
    Peaks({At("Q", 0.2f, 0.3f, 0.4f), At("Q", 0.1f, 0.1f, 0.1f), At("Q", 0.3f, 0.6f, 0.9f), At("Q", 0.7f, 0.2f, 0.2f)});
    int32_t status = 0;
    CompareNewPeaks(status, 0);
    ASSERT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 2), 0.1f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 3), 0.3f);
    ASSERT_EQ(PeakComparison.InfoLines.size(), 2u);
    // Peak 2 (height 90) lies 10 x sqrt(0.14) = 3.742 Å from C1.
    EXPECT_EQ(PeakComparison.InfoLines[0], "    1  (I= 90.0)-C1       dmin=3.742");
    EXPECT_EQ(PeakComparison.NearestOld[0], 1);
    // The new atom takes the B of its nearest old atom.
    EXPECT_FLOAT_EQ(Atomi.AtBiso(2), 2.5f);
}

TEST_F(PeakComparisonTest, ANewPeakOnASpecialPositionGoesOntoIt) {
    SymmetryData.SetSymbol("P 1 2 1");
    int st = 0;
    InterpretSpaceGroupSymbol(st);
    ASSERT_EQ(st, 0);
    SetUpSymmetryTables();
    PeakComparison.OldAtoms = {At("C1", 0.2f, 0.3f, 0.4f)};
    AtomRecord onAxis = At("Q", 0.004f, 0.7f, 0.497f);
    onAxis.SiteFactor = 0.5f; // the peak search's 1/m on the two-fold axis
    Peaks({onAxis, At("Q", 0.3f, 0.1f, 0.1f)});
    int32_t status = 0;
    CompareNewPeaks(status, 0);
    ASSERT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_NEAR(Atomi.AtPosition(1, 2), 0.0f, 1e-5);
    EXPECT_NEAR(Atomi.AtPosition(2, 2), 0.7f, 1e-5);
    EXPECT_NEAR(Atomi.AtPosition(3, 2), 0.5f, 1e-5);
    // A general position stays where the peak is.
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 3), 0.3f);
}

TEST_F(PeakComparisonTest, TheMessageAndTheAnswerOfTheChoice) {
    RunFlags.GuiUp = 1;
    DifferenceMapStatistics.Maximum = 1.25f;
    DifferenceMapStatistics.Minimum = -0.5f;
    DifferenceMapStatistics.Rms = 0.125f;
    struct Case {
        int32_t mapKind, answer, count, status;
        bool rho;
    } cases[] = {{3, PeakChoiceOk, 2, 0, true}, {1, PeakChoiceAll, 4, 0, false}, {1, PeakChoiceCancel, 1, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        FourierSettings.MapKind = c.mapKind;
        std::string title, message;
        std::vector<PeakChoiceRow> shown;
        FourierServices.PeakSelectionDialog = [&](const std::string& t, const std::string& m, const std::vector<PeakChoiceRow>& rows,
                                                  std::vector<int32_t>& marks) {
            title = t;
            message = m;
            shown = rows;
            marks[1] = 1;
            return c.answer;
        };
        PeakComparison.OldAtoms = {At("C1", 0.2f, 0.3f, 0.4f)};
        Peaks({At("Q", 0.1f, 0.1f, 0.1f), At("Q", 0.3f, 0.6f, 0.9f), At("Q", 0.7f, 0.2f, 0.2f)});
        int32_t status = 0;
        CompareNewPeaks(status, 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(AtomCounts.AtomCount, c.count);
        EXPECT_EQ(title, "Select peaks to accept");
        std::string expected = "   3 new peak(s) found .\nCheck Intensities &amp; distances and select peaks to retain.\n"
                               "New peaks will be represented by stars.";
        if (c.rho) expected += "\nRho max =   1.25\nRho min = -0.50\nRms =  0.13";
        EXPECT_EQ(message, expected);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].From, "C1");
        if (c.answer == PeakChoiceOk) {
            EXPECT_FLOAT_EQ(Atomi.AtPosition(2, 2), 0.6f);
        }
    }
}

TEST_F(PeakComparisonTest, TooFewPeaksAddTheLevelWarning) {
    RunFlags.GuiUp = 1;
    FourierSetup.ExpectedAtoms = 10;
    std::string message;
    FourierServices.PeakSelectionDialog = [&](const std::string&, const std::string& m, const std::vector<PeakChoiceRow>&,
                                              std::vector<int32_t>&) {
        message = m;
        return static_cast<int32_t>(PeakChoiceAll);
    };
    for (int32_t level : {1, 20}) {
        SCOPED_TRACE(level);
        FourierSettings.PeakLevel10 = level;
        PeakComparison.OldAtoms = {At("C1", 0.2f, 0.3f, 0.4f)};
        Peaks({At("Q", 0.1f, 0.1f, 0.1f)});
        int32_t status = 0;
        CompareNewPeaks(status, 0);
        EXPECT_EQ(message.find("\n Warning: number of peaks found too low.\n Try to decrease the level value.") != std::string::npos,
                  level > 1);
    }
}

TEST_F(PeakComparisonTest, NoNewPeakKeepsTheOldModel) {
    FourierSettings.MapKind = 3;
    FourierSettings.PeakLevel10 = 25;
    PeakComparison.OldAtoms = {At("C1", 0.2f, 0.3f, 0.4f), At("C2", 0.5f, 0.5f, 0.5f)};
    Peaks({At("Q", 0.2f, 0.3f, 0.4f)});
    int32_t status = 0;
    CompareNewPeaks(status, 0);
    EXPECT_EQ(status, -1);
    ASSERT_EQ(AtomCounts.AtomCount, 2);
    EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(2)), "C2");
    EXPECT_NE(MessageText.find("No new peaks found !!! \nThreshold =    2.5\nRho max ="), std::string::npos);
}

TEST_F(PeakComparisonTest, TheViewerGetsTheCifAndTheMapWithoutAShell) {
    const auto dir = std::filesystem::temp_directory_path() / ("vek_peakcmp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    DataSectionContext.ProjectStem = (dir / "job").string();
    FourierServices.RunTitle = [] { return std::string("Sucrose \"test\" - run"); };
    std::vector<std::string> started;
    FourierServices.StartViewer = [&](const std::vector<std::string>& texts) { started = texts; };
    // The map first, so that the viewer gets it beside the CIF.
    FourierSettings.Area.Divisions = {4, 4, 4};
    WriteMapForViewer(2, 2, 2, std::vector<float>(8, 1.5f));
    ASSERT_TRUE(std::filesystem::exists(dir / "job_tmp.xyz"));
    WriteMapForViewer(2, 2, 2, std::vector<float>(3, 1.5f)); // too short: nothing written, nothing lost
    EXPECT_NE(Listing().find("has no points"), std::string::npos);
    SyncMainModelToCore({At("C1", 0.2f, 0.3f, 0.4f)}, {});
    AtomCounts.AtomCount = 1;
    struct Case {
        bool centre;
        const char* options;
    } cases[] = {{false, "-a -w -t=\"Ovix: Sucrose 'test' - run\""},
                 {true, "-a -w -t=\"Ovix: Sucrose 'test' - run\"-R=\"  6.25\"-C=\" 0.2500, 0.5000,-0.1250,\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre);
        PeakComparison.ViewCentreSet = c.centre;
        PeakComparison.ViewCentre = Vec3f(0.25f, 0.5f, -0.125f);
        PeakComparison.ViewRadius = 12.5f;
        started.clear();
        ShowPeaksInViewer();
        ASSERT_EQ(started.size(), 3u);
        EXPECT_EQ(started[0], c.options);
        EXPECT_EQ(started[1], (dir / "job_tmp.xyz").string());
        EXPECT_EQ(started[2], (dir / "job_tmp.cif").string());
    }
    // Without a job name nothing is written and no viewer starts.
    DataSectionContext.ProjectStem.clear();
    started.clear();
    ShowPeaksInViewer();
    EXPECT_TRUE(started.empty());
    EXPECT_NE(Listing().find("the job has no name"), std::string::npos);
    std::ifstream cif(dir / "job_tmp.cif");
    std::string text((std::istreambuf_iterator<char>(cif)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("C1"), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vek
