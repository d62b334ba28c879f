// The hydrogens dialog: the hydrogen counts of its choices, and a request
// on the stripped sucrose model answered with Accept (the hydrogens are
// placed) and with Cancel (nothing changes).
#include "GtkTestEnv.h"
#include "core/model/tests/ImportTestSupport.h"
#include "core/model/tests/ModelTestSupport.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/model/AtomArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Connectivity.h"
#include "core/model/HydrogensProcedure.h"
#include "core/util/Listing.h"
#include "core/gui_bridge/FourierEntries.h"
#include "gui/workbench/HydrogenDialog.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PickTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace vek {
namespace {

using Z = std::size_t;

TEST(HydrogenDialog, HydrogensOfEachChoice) {
    struct Case {
        int z, choice, subtracted, expected;
    };
    const std::vector<Case> cases{
        {6, 1, 0, 2}, {6, 2, 0, 3}, {6, 3, 0, 4}, {6, 3, 2, 2}, {5, 3, 1, 3}, {6, 9, 0, 0}, {7, 2, 0, 2},
        {7, 3, 1, 2}, {8, 4, 0, 1}, {8, 5, 0, 2}, {8, 6, 0, 3}, {8, 5, 1, 1}, {8, 9, 0, 0}, {6, 1, 3, 0},
        {16, 3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.z) + " Sp" + std::to_string(c.choice) + " -" + std::to_string(c.subtracted));
        EXPECT_EQ(HydrogenCountOfChoice(c.z, c.choice, c.subtracted), c.expected);
    }
}

class HydrogenDialogRequest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        HydrogenColumns.Reset();
        HydrogenDefaults.Reset();
        HydrogenWork.Reset();
    }
    void TearDown() override {
        AllocHydroStuff(2);
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        HydrogenColumns.Reset();
        HydrogenWork.Reset();
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        ImportFixture::TearDown();
    }
    void LoadStrippedSucrose() {
        AtomArray heavy;
        for (const AtomRecord& a : ImportFixtureAtoms("sucrose.res"))
            if (AtomicNumberOf(a) != 1) heavy.push_back(a);
        BondArray bonds;
        InitBondDistanceTable();
        FindBonds(heavy, &bonds, CurrentCellRecord());
        ImportState.AtomsPerAsu = 45;
        AllocAtomi(1);
        AtomCounts.AtomCount = static_cast<int32_t>(heavy.size());
        UnpackAtomArray(heavy);
        for (Z i = 1; i <= heavy.size(); ++i) Atomi.AtOccupancy(i) = 1.0f;
        Atomi.AtBondList(1) = static_cast<int32_t>(bonds.size());
        for (Z b = 1; b <= bonds.size(); ++b) {
            Atomi.AtBondList(3 * b - 1) = bonds[b - 1].Atom1;
            Atomi.AtBondList(3 * b) = bonds[b - 1].Atom2;
            Atomi.AtBondList(3 * b + 1) = 1;
        }
    }
    static int32_t FirstWithProposal(int32_t proposal) {
        for (int32_t p = 1; p <= AtomCounts.AtomCount; ++p)
            if (HydrogenSummaryOf(p).Proposal == proposal) return p;
        return 0;
    }
    static std::vector<int> VisibleChoices(GtkWindow* w) {
        std::vector<int> shown;
        for (int k = 1; k <= 9; ++k) {
            const std::string name = "Sp" + std::to_string(k);
            if (GTK_WIDGET_VISIBLE(GTK_WIDGET(g_object_get_data(G_OBJECT(w), name.c_str())))) shown.push_back(k);
        }
        return shown;
    }
    // The request on atom, the dialog answered by answer (the dialog is
    // built by the first request and kept).
    static int RequestAnswered(int32_t atom, const test::Responder::Action& answer) {
        std::unique_ptr<test::Responder> r;
        if (HydrogenDialogWindow()) r = std::make_unique<test::Responder>(GTK_WINDOW(HydrogenDialogWindow()), answer);
        else r = std::make_unique<test::Responder>(answer);
        return PlaceHydrogensOnAtom(atom);
    }
    std::FILE* listing_ = nullptr;
};

TEST_F(HydrogenDialogRequest, AcceptPlacesTheHydrogensCancelLeavesTheModel) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    if (!haveElements_) GTEST_SKIP() << "no element table";
    test::Watchdog watchdog(10000);
    LoadStrippedSucrose();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    const int32_t ch2 = FirstWithProposal(32);
    ASSERT_NE(ch2, 0);
    const std::string label(Trimmed(Atomi.AtLabel.Get(Z(ch2))));
    const int32_t n0 = AtomCounts.AtomCount;
    {
        std::string prompt;
        std::vector<int> shown;
        int count = -1;
        bool countEditable = true, sp3 = false;
        test::Responder accept([&](GtkWindow* w) {
            prompt = gtk_label_get_text(GTK_LABEL(g_object_get_data(G_OBJECT(w), "hlabel1")));
            shown = VisibleChoices(w);
            GtkWidget* n = GTK_WIDGET(g_object_get_data(G_OBJECT(w), "nhydut"));
            count = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(n));
            countEditable = GTK_WIDGET_SENSITIVE(n);
            sp3 = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(w), "Sp3")));
            gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "accept")));
        });
        EXPECT_EQ(PlaceHydrogensOnAtom(ch2), 0);
        EXPECT_EQ(accept.SeenTitle(), "Hydrogens");
        EXPECT_EQ(prompt, "Select the hybridization for " + label + " ");
        EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 9}));
        EXPECT_EQ(count, 2);
        EXPECT_FALSE(countEditable);
        EXPECT_TRUE(sp3);
    }
    ASSERT_EQ(AtomCounts.AtomCount, n0 + 2);
    for (int32_t h = n0 + 1; h <= n0 + 2; ++h) EXPECT_EQ(HydrogenColumns.ParentAtom[Z(h - 1)], ch2);

    // An oxygen offers its own choices; Cancel adds nothing.
    PrepareAutomaticHydrogens(status);
    const int32_t o = FirstWithProposal(51);
    ASSERT_NE(o, 0);
    const int32_t n1 = AtomCounts.AtomCount;
    {
        std::vector<int> shown;
        ASSERT_NE(HydrogenDialogWindow(), nullptr);
        // The dialog is kept (hidden) between requests.
        test::Responder cancel(GTK_WINDOW(HydrogenDialogWindow()), [&](GtkWindow* w) {
            shown = VisibleChoices(w);
            gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "cancel")));
        });
        EXPECT_EQ(PlaceHydrogensOnAtom(o), 0);
        EXPECT_EQ(shown, (std::vector<int>{4, 5, 6, 9}));
    }
    EXPECT_EQ(AtomCounts.AtomCount, n1);
    EXPECT_EQ(HydrogenCandidates.stop, 1);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(HydrogenDialogWindow()));
    EXPECT_FALSE(watchdog.Bitten());
}

// "by Fourier": the request of the synthesis around the atom (Fobs - Fcalc,
// the proposed hydrogens as peaks, level 1.0, the grid step) goes to the
// Fourier run; the model is left to the peaks.
TEST_F(HydrogenDialogRequest, ByFourierHandsTheRequestToTheSynthesis) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    if (!haveElements_) GTEST_SKIP() << "no element table";
    test::Watchdog watchdog(10000);
    LoadStrippedSucrose();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    const int32_t ch2 = FirstWithProposal(32);
    ASSERT_NE(ch2, 0);
    static FourierRequestBlock seen;
    static int runs = 0;
    static bool waited = false;
    runs = 0;
    waited = false;
    // After the synthesis the dialog waits for the hydrogen peak toolbar,
    // whose Back ends the wait.
    FourierEntryHooks.RunFourier = [](int32_t& st, const FourierRequestBlock& r) {
        seen = r;
        ++runs;
        st = 0;
        g_idle_add(
            [](gpointer) -> gboolean {
                waited = WaitingForHydrogenPeaks();
                OnPeaksBack(nullptr, GINT_TO_POINTER(1));
                return FALSE;
            },
            nullptr);
    };
    const int32_t n0 = AtomCounts.AtomCount;
    EXPECT_EQ(RequestAnswered(ch2,
                              [](GtkWindow* w) {
                                  gtk_toggle_button_set_active(
                                      GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(w), "by Fourier")), TRUE);
                                  gtk_spin_button_set_value(GTK_SPIN_BUTTON(g_object_get_data(G_OBJECT(w), "step")), 0.25);
                                  gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "accept")));
                              }),
              0);
    FourierEntryHooks.RunFourier = nullptr;
    ASSERT_EQ(runs, 1);
    EXPECT_TRUE(waited);
    EXPECT_FALSE(WaitingForHydrogenPeaks());
    EXPECT_EQ(seen.Type, 3);
    EXPECT_EQ(seen.Peaks, 2);
    EXPECT_EQ(seen.Level, 10);
    EXPECT_EQ(seen.Region, 2);
    EXPECT_EQ(seen.Last, 1);
    EXPECT_EQ(seen.GridStep, 25);
    EXPECT_EQ(AtomCounts.AtomCount, n0);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(HydrogenDialogWindow()));
    EXPECT_FALSE(watchdog.Bitten());
}

// The hydrogen peak toolbar's Back ends only the wait of the dialog: with
// no wait running it leaves the loop it is called from alone, and a
// synthesis that found nothing (status 100) is not waited for.
TEST_F(HydrogenDialogRequest, PeakToolbarBackEndsOnlyTheDialogsWait) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    if (!haveElements_) GTEST_SKIP() << "no element table";
    test::Watchdog watchdog(10000);
    static bool outerStillRunning = false;
    outerStillRunning = false;
    g_idle_add(
        [](gpointer) -> gboolean {
            OnPeaksBack(nullptr, GINT_TO_POINTER(1));
            return FALSE;
        },
        nullptr);
    g_timeout_add(
        50,
        [](gpointer) -> gboolean {
            outerStillRunning = true;
            gtk_main_quit();
            return FALSE;
        },
        nullptr);
    gtk_main();
    EXPECT_TRUE(outerStillRunning);

    LoadStrippedSucrose();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    const int32_t ch2 = FirstWithProposal(32);
    ASSERT_NE(ch2, 0);
    FourierEntryHooks.RunFourier = [](int32_t& st, const FourierRequestBlock&) { st = 100; };
    EXPECT_EQ(RequestAnswered(ch2,
                              [](GtkWindow* w) {
                                  gtk_toggle_button_set_active(
                                      GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(w), "by Fourier")), TRUE);
                                  gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "accept")));
                              }),
              0);
    FourierEntryHooks.RunFourier = nullptr;
    EXPECT_FALSE(WaitingForHydrogenPeaks());
    EXPECT_FALSE(watchdog.Bitten());
}

} // namespace
} // namespace vek
