// The choice of new peaks: which peaks are old atoms (0.6 Å through the
// symmetry images), how many new ones are offered, and what each answer of
// the dialog keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/crystal/CellSetup.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/fourier/FourierProcedure.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapArea.h"
#include "core/model/Display2D.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerServices.h"

namespace vek {
namespace {

class PeakSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        ReflectionCounts.Reset();
        AtomCounts.Reset();
        FourierSetup.Reset();
        FourierServices.Reset();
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
    }
    void TearDown() override {
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
        FourierServices.Reset();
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
        a.SpeciesCode = 60000;
        a.Label = Padded(label, 16);
        return a;
    }
    // The peaks, highest first, as the peak search leaves them.
    static void Peaks(const std::vector<AtomRecord>& peaks) {
        AtomArray records(peaks.begin(), peaks.end());
        for (std::size_t i = 0; i < records.size(); ++i) records[i].ZCode = static_cast<float>(100 - 10 * i);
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

TEST_F(PeakSelectionTest, APeakWithinSixTenthsOfAnImageIsTheOldAtom) {
    // Old C1 at (0.2, 0.3, 0.4); its image (-x, y + 1/2, -z) is (0.8, 0.8, 0.6).
    const AtomArray old = {At("C1", 0.2f, 0.3f, 0.4f), At("C2", 0.5f, 0.5f, 0.5f)};
    struct Case {
        float dx;      // Å along a from the image
        bool matched;
    } cases[] = {{0.59f, true}, {0.61f, false}, {0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        Peaks({At("Q", 0.8f + c.dx / 10.0f, 0.8f, 0.6f), At("Q", 0.05f, 0.05f, 0.05f)});
        int32_t status = 0;
        SelectNewPeaks(-1, old, {}, 5, status);
        const int32_t expected = c.matched ? 3 : 4;
        EXPECT_EQ(AtomCounts.AtomCount, expected);
        EXPECT_EQ(status, 0);
    }
    EXPECT_NE(Listing().find("Old atoms list"), std::string::npos);
    EXPECT_NE(Listing().find("Fourier peaks"), std::string::npos);
}

TEST_F(PeakSelectionTest, OnlyTheWantedNumberOfNewPeaksIsOfferedHighestFirst) {
    const AtomArray old = {At("C1", 0.2f, 0.3f, 0.4f)};
    Peaks({At("Q", 0.2f, 0.3f, 0.4f), At("Q", 0.1f, 0.1f, 0.1f), At("Q", 0.3f, 0.6f, 0.9f), At("Q", 0.7f, 0.2f, 0.2f)});
    int32_t status = 0;
    SelectNewPeaks(-1, old, {}, 2, status);
    ASSERT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(1)), "C1");
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 2), 0.1f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 3), 0.3f);
    EXPECT_EQ(Atomi.AtCode(2), 0);
    EXPECT_NE(Listing().find("              2  new peak(s) found"), std::string::npos);
    EXPECT_NE(Listing().find("all 2 new peaks are accepted"), std::string::npos);
}

TEST_F(PeakSelectionTest, TheDialogAnswerDecidesWhichPeaksJoin) {
    const AtomArray old = {At("C1", 0.2f, 0.3f, 0.4f)};
    struct Case {
        int32_t answer;
        int32_t count;
        int32_t status;
    } cases[] = {{PeakChoiceOk, 2, 0}, {PeakChoiceAll, 4, 0}, {PeakChoiceCancel, 1, 1}};
    RunFlags.GuiUp = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string title, message;
        std::vector<PeakChoiceRow> shown;
        FourierServices.PeakSelectionDialog = [&](const std::string& t, const std::string& m, const std::vector<PeakChoiceRow>& rows,
                                                  std::vector<int32_t>& marks) {
            title = t;
            message = m;
            shown = rows;
            marks[1] = 1; // the second new peak is marked
            return c.answer;
        };
        Peaks({At("Q", 0.1f, 0.1f, 0.1f), At("Q", 0.3f, 0.6f, 0.9f), At("Q", 0.7f, 0.2f, 0.2f)});
        int32_t status = 0;
        SelectNewPeaks(-1, old, {}, 30, status);
        EXPECT_EQ(AtomCounts.AtomCount, c.count);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(title, "Select peaks to accept");
        EXPECT_EQ(message, "3 new peaks found.\nCheck Intensities &amp; distances and select peaks to retain.");
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].From, "C1");
        EXPECT_NEAR(shown[0].MinimumDistance, std::sqrt(0.01f + 0.04f + 0.09f) * 10.0f, 1e-3);
        if (c.answer == PeakChoiceOk) {
            EXPECT_FLOAT_EQ(Atomi.AtPosition(2, 2), 0.6f);
        }
    }
}

// A stand-in viewer: which modes were set, what the dialog saw in slot 1.
std::vector<int> viewerModes;
int viewerShown = 0, viewerCreated = 0;

TEST_F(PeakSelectionTest, TheViewerShowsTheOfferedPeaksLockedWhileTheDialogIsOpen) {
    static ViewerServiceTable table;
    table.CreateViewer = [] {
        ++viewerCreated;
        viewerShown = 1;
    };
    table.ViewerWindowShown = [] { return viewerShown; };
    table.SetViewerMode = [](int state) { viewerModes.push_back(state); };
    InstallViewerServices(&table);
    viewerModes.clear();
    viewerShown = viewerCreated = 0;
    ViewerModelSlots.Reset();
    const AtomArray old = {At("C1", 0.2f, 0.3f, 0.4f)};
    RunFlags.GuiUp = 1;
    std::size_t atomsWhileOpen = 0;
    std::vector<int> modesWhileOpen;
    FourierServices.PeakSelectionDialog = [&](const std::string&, const std::string&, const std::vector<PeakChoiceRow>&,
                                              std::vector<int32_t>& marks) {
        atomsWhileOpen = ViewerModelSlots(1).Atoms.size();
        modesWhileOpen = viewerModes;
        marks[0] = 1;
        return static_cast<int32_t>(PeakChoiceOk);
    };
    Peaks({At("Q", 0.1f, 0.1f, 0.1f), At("Q", 0.3f, 0.6f, 0.9f)});
    int32_t status = 0;
    SelectNewPeaks(-1, old, {}, 30, status);
    InstallViewerServices(nullptr);
    EXPECT_EQ(viewerCreated, 1);
    EXPECT_EQ(atomsWhileOpen, 3u);
    EXPECT_EQ(modesWhileOpen, std::vector<int>{0});
    ASSERT_FALSE(viewerModes.empty());
    EXPECT_EQ(viewerModes.back(), 1);
    // After the choice the viewer holds the old atom and the accepted peak.
    EXPECT_EQ(ViewerModelSlots(1).Atoms.size(), 2u);
    EXPECT_EQ(AtomCounts.AtomCount, 2);
    ViewerModelSlots.Reset();
}

TEST_F(PeakSelectionTest, NoNewPeakKeepsTheOldModel) {
    const AtomArray old = {At("C1", 0.2f, 0.3f, 0.4f), At("O1", 0.6f, 0.1f, 0.3f)};
    Peaks({At("Q", 0.2f, 0.3f, 0.4f)});
    int32_t status = 0;
    SelectNewPeaks(-1, old, {}, 30, status);
    EXPECT_EQ(status, -1);
    ASSERT_EQ(AtomCounts.AtomCount, 2);
    EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(2)), "O1");
    EXPECT_EQ(Atomi.AtCode(2), 60000);
}

TEST_F(PeakSelectionTest, LabelledPeaksBecomeAtomsNumberedOnByTheirSpecies) {
    auto& cd = CrystalData;
    cd.nSpecies = 2;
    cd.speciesSymbol(1) = "C   ";
    cd.speciesZ(1) = 6;
    cd.speciesSymbol(2) = "O   ";
    cd.speciesZ(2) = 8;
    ReflectionCounts.WilsonB = 2.5f;
    AtomArray atoms = {At("C1", 0.1f, 0.1f, 0.1f), At("C2", 0.2f, 0.2f, 0.2f), At("O1", 0.3f, 0.3f, 0.3f),
                       At("Q1", 0.5f, 0.5f, 0.5f), At("Q2", 0.6f, 0.6f, 0.6f), At("Q3", 0.7f, 0.7f, 0.7f)};
    const int32_t codes[] = {10001, 10002, 20001, 10000, 0, 10000};
    const float heights[] = {60000, 60000, 80000, 50, 40, 25};
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        atoms[i].SpeciesCode = codes[i];
        atoms[i].ZCode = heights[i];
    }
    SyncMainModelToCore(atoms, {});
    for (std::size_t i = 1; i <= 3; ++i) Atomi.AtLabelNumber(i) = i == 3 ? 1 : static_cast<int32_t>(i);
    ModelAtomsBeforeFourier = 3;
    FourierSettings.MapKind = 3;
    FourierSettings.OccupancyScale = 0.8f;
    // The check: one new peak still has no element; nothing changes.
    int32_t flag = 0;
    AcceptLabelledPeaks(flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(AtomCounts.AtomCount, 6);
    EXPECT_EQ(ModelAtomsBeforeFourier, 3);
    // Discarding it: the two carbon peaks become C3 and C4.
    flag = -1;
    AcceptLabelledPeaks(flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(ModelAtomsBeforeFourier, 0);
    ASSERT_EQ(AtomCounts.AtomCount, 5);
    EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(4)), "C3");
    EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(5)), "C4");
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 5), 0.7f);
    EXPECT_FLOAT_EQ(Atomi.AtOccupancy(4), 0.8f);         // the first new peak: the scale
    EXPECT_FLOAT_EQ(Atomi.AtOccupancy(5), 0.8f * 0.5f);  // 25 / 50 of it
    EXPECT_FLOAT_EQ(Atomi.AtBiso(4), 2.5f);
    EXPECT_EQ(Atomi.AtLabelNumber(5), 4);
    // The display's renumbering: the old atoms stay, the peak without an
    // element is dropped, the last peak moves up one place.
    EXPECT_EQ(Display2D.Renumbering, (std::vector<float>{1, 2, 3, 4, -99.9f, 5}));
    ReflectionCounts.WilsonB = 0;
    FourierSettings.Reset();
}

TEST_F(PeakSelectionTest, AcceptedPeaksAreInterpretedAndMovedNextToTheModel) {
    auto& cd = CrystalData;
    cd.nSpecies = 1;
    cd.speciesSymbol(1) = "C   ";
    cd.speciesZ(1) = 6;
    cd.speciesInCell(1) = 4;
    cd.speciesCovRadius(1) = 0.77f;
    cd.bondLimits[0] = 1.2f;
    cd.bondLimits[1] = 1.7f;
    // The new carbon peak lies at the 2_1 image of a position 1.5 A from C1.
    AtomArray atoms = {At("C1", 0.1f, 0.1f, 0.1f), At("Q1", 0.75f, 0.6f, 0.9f)};
    atoms[0].SpeciesCode = 10001;
    atoms[1].SpeciesCode = 10000;
    atoms[0].ZCode = 60000;
    atoms[1].ZCode = 50;
    SyncMainModelToCore(atoms, {});
    Atomi.AtLabelNumber(1) = 1;
    ModelAtomsBeforeFourier = 1;
    int32_t flag = -1;
    AcceptLabelledPeaks(flag);
    ASSERT_EQ(AtomCounts.AtomCount, 2);
    EXPECT_NEAR(Atomi.AtPosition(1, 2), 0.25f, 1e-5f);
    EXPECT_NEAR(Atomi.AtPosition(2, 2), 0.1f, 1e-5f);
    EXPECT_NEAR(Atomi.AtPosition(3, 2), 0.1f, 1e-5f);
    ASSERT_GE(Atomi.AtBondList.size(), 4u);
    EXPECT_EQ(Atomi.AtBondList(1), 1);
    EXPECT_EQ(Atomi.AtBondList(2), 1);
    EXPECT_EQ(Atomi.AtBondList(3), 2);
}

} // namespace
} // namespace vek
