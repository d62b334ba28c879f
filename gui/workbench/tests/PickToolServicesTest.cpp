// What the workbench installs for the 2D display's pick operations: the
// "Distances" report window and the site editor of the "Site" tool.
#include "GtkTestEnv.h"
#include "core/gui_bridge/PickEntries2D.h"
#include "core/model/Picking2D.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/AtomEditDialogs.h"
#include "gui/workbench/PickTool.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace vek;

TEST(PickToolServices, ReportWindowHoldsTheLines) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const std::vector<std::string> lines{"Distance(s) from C11(asymmetric)", "below  2.000", " 1.4213  C12  (asymmetric)"};
    GtkWidget* w = ShowPickReportWindow("Distances", lines);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Distances");
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(g_object_get_data(G_OBJECT(w), "text")));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    gchar* text = gtk_text_buffer_get_text(b, &s, &e, FALSE);
    EXPECT_STREQ(text, "Distance(s) from C11(asymmetric)\nbelow  2.000\n 1.4213  C12  (asymmetric)\n");
    g_free(text);
    gtk_widget_destroy(w);
}

TEST(PickToolServices, SiteEditorRowsGoAndComeBack) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    PickDialogServices.Reset();
    Pick2DServices.Reset();
    InstallPickToolServices();
    ASSERT_TRUE(PickDialogServices.EditAtomOccupancy);
    int32_t colour = -1, mode = -1;
    Pick2DServices.ChooseColour(colour, mode);
    EXPECT_EQ(mode, 1);
    MainState.guiUp = 1;
    char fe[] = "Fe", co[] = "Co";
    GuiTable.rows = 2;
    GuiTable.first[0] = fe;
    GuiTable.first[1] = co;
    std::array<std::string, 5> species{"Fe", "", "", "", ""};
    std::array<float, 5> occupancies{1.0f, 0, 0, 0, 0};
    {
        test::Responder ok([](GtkWindow* w) {
            gtk_entry_set_text(GTK_ENTRY(GetWidgetData(GTK_WIDGET(w), "occ0")), "0.6");
            gtk_entry_set_text(GTK_ENTRY(GetWidgetData(GTK_WIDGET(w), "at1")), "Co");
            gtk_entry_set_text(GTK_ENTRY(GetWidgetData(GTK_WIDGET(w), "occ1")), "0.4");
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "ok")));
        });
        EXPECT_EQ(PickDialogServices.EditAtomOccupancy("Fe1", species, occupancies), 1);
        EXPECT_EQ(ok.SeenTitle(), "Atom Fe1");
    }
    EXPECT_FLOAT_EQ(occupancies[0], 0.6f);
    EXPECT_EQ(species[1], "Co");
    EXPECT_FLOAT_EQ(occupancies[1], 0.4f);
    // The second row is shown again with its values.
    {
        std::string shown;
        test::Responder look([&](GtkWindow* w) {
            shown = gtk_entry_get_text(GTK_ENTRY(GetWidgetData(GTK_WIDGET(w), "at1")));
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
        });
        EXPECT_EQ(PickDialogServices.EditAtomOccupancy("Fe1", species, occupancies), 0);
        EXPECT_EQ(shown, "Co");
    }
    GuiTable.rows = 0;
    GuiTable.first[0] = GuiTable.first[1] = nullptr;
    MainState.guiUp = 0;
    PickDialogServices.Reset();
    Pick2DServices.Reset();
    EXPECT_FALSE(watchdog.Bitten());
}

TEST(AtomEditDialogs, ReLabelNeedsASpeciesBeforeOk) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    char c[] = "Carbon", n[] = "Nitrogen", o[] = "Oxygen";
    GuiTable.rows = 3;
    GuiTable.first[0] = c, GuiTable.first[1] = n, GuiTable.first[2] = o;
    {
        bool openAfterOk = false;
        test::Responder answer([&](GtkWindow* w) {
            // OK without a species does nothing; then one, then another.
            gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "ok")));
            openAfterOk = GTK_WIDGET_VISIBLE(GTK_WIDGET(w));
            GtkToggleButton* first = GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(w), "species1"));
            gtk_toggle_button_set_active(first, TRUE);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(w), "species3")), TRUE);
            EXPECT_FALSE(gtk_toggle_button_get_active(first)); // one species at a time
            gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "ok")));
        });
        EXPECT_EQ(ShowReLabelDialog(), 3);
        EXPECT_EQ(answer.SeenTitle(), "ReLabel");
        EXPECT_TRUE(openAfterOk);
    }
    {
        test::Responder close([](GtkWindow* w) { gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "cancel"))); });
        EXPECT_EQ(ShowReLabelDialog(), -1);
    }
    GuiTable.rows = 0;
    GuiTable.first[0] = GuiTable.first[1] = GuiTable.first[2] = nullptr;
    EXPECT_FALSE(watchdog.Bitten());
}

TEST(AtomEditDialogs, ReNumberGivesTheFirstNumberAndThePrefix) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    struct Case {
        bool userDefined;
        const char* typed;
        int number;
        const char* prefix;
    };
    const std::string longName(80, 'x');
    const std::vector<Case> cases{{false, "Ignored", 12, ""}, {true, "Ring", 3, "Ring"}, {true, longName.c_str(), 1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::Responder ok([&](GtkWindow* w) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(w), "userdef")), c.userDefined);
            gtk_entry_set_text(GTK_ENTRY(g_object_get_data(G_OBJECT(w), "entry")), c.typed);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(g_object_get_data(G_OBJECT(w), "spin")), c.number);
            gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "ok")));
        });
        char prefix[70];
        EXPECT_EQ(ShowReNumberDialog(prefix, sizeof prefix), c.number);
        EXPECT_EQ(std::string(prefix), c.prefix ? std::string(c.prefix) : std::string(69, 'x'));
    }
    test::Responder cancel([](GtkWindow* w) { gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "cancel"))); });
    char prefix[70];
    EXPECT_EQ(ShowReNumberDialog(prefix, sizeof prefix), -1);
    EXPECT_FALSE(watchdog.Bitten());
}

// The ring case and bond length: code 1 skips the case dialog (case 6),
// -1 gives the length alone, a case picture sets the case, Cancel of the
// case dialog answers 0 without the length; 1.500 A with case 6 is 15006.
TEST(AtomEditDialogs, RingCaseAndBondLength) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(15000);
    auto length = [](double value) {
        return [value](GtkWindow* w) {
            gtk_range_set_value(GTK_RANGE(g_object_get_data(G_OBJECT(w), "hscale")), value);
            gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "ok")));
        };
    };
    EXPECT_EQ(AskRingCaseAndBondLength(0), 0);
    {
        test::Responder ok(length(1.5));
        EXPECT_EQ(AskRingCaseAndBondLength(1), 15006);
        EXPECT_EQ(ok.SeenTitle(), "Set Bond length");
    }
    {
        test::Responder ok(length(1.39));
        EXPECT_EQ(AskRingCaseAndBondLength(-1), 13900);
    }
    {
        test::Responder cancel([](GtkWindow* w) { gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "cancel"))); });
        EXPECT_EQ(AskRingCaseAndBondLength(-1), 0);
    }
    {
        // The case picture, then the length (a second dialog).
        test::Responder picture([](GtkWindow* w) { gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "ring22.png"))); });
        test::Responder ok(length(1.4), 400);
        EXPECT_EQ(AskRingCaseAndBondLength(2), 14005);
        EXPECT_EQ(picture.SeenTitle(), "Select the case");
    }
    {
        test::Responder cancel([](GtkWindow* w) { gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(w), "cancel"))); });
        EXPECT_EQ(AskRingCaseAndBondLength(3), 0);
    }
    EXPECT_EQ(AskRingCaseAndBondLength(5), 0); // the last case was Cancel
    EXPECT_FALSE(watchdog.Bitten());
}
