// What the workbench installs for the 2D display's pick operations: the
// "Distances" report window and the site editor of the "Site" tool.
#include "GtkTestEnv.h"
#include "core/gui_bridge/PickEntries2D.h"
#include "core/model/Picking2D.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PickTool.h"

#include <gtest/gtest.h>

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

TEST(PickToolServices, SiteEditorWritesTheFirstOccupancyBack) {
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
    char fe[] = "Fe";
    GuiTable.rows = 1;
    GuiTable.first[0] = fe;
    float occupancy = 1.0f;
    {
        test::Responder ok([](GtkWindow* w) {
            gtk_entry_set_text(GTK_ENTRY(GetWidgetData(GTK_WIDGET(w), "occ0")), "0.75");
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "ok")));
        });
        EXPECT_EQ(PickDialogServices.EditAtomOccupancy("Fe1", "Fe", occupancy), 1);
        EXPECT_EQ(ok.SeenTitle(), "Atom Fe1");
    }
    EXPECT_FLOAT_EQ(occupancy, 0.75f);
    GuiTable.rows = 0;
    GuiTable.first[0] = nullptr;
    MainState.guiUp = 0;
    PickDialogServices.Reset();
    Pick2DServices.Reset();
    EXPECT_FALSE(watchdog.Bitten());
}

TEST(PickToolServices, SpeciesChoiceOfTheCellContent) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    EXPECT_EQ(ChooseSpeciesDialog(), 0); // no species to offer
    char c[] = "Carbon", n[] = "Nitrogen", o[] = "Oxygen";
    GuiTable.rows = 3;
    GuiTable.first[0] = c, GuiTable.first[1] = n, GuiTable.first[2] = o;
    {
        test::Responder ok([](GtkWindow* w) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(g_object_get_data(G_OBJECT(w), "species")), 2);
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
        });
        EXPECT_EQ(ChooseSpeciesDialog(), 3);
        EXPECT_EQ(ok.SeenTitle(), "Change species");
    }
    {
        test::Responder cancel([](GtkWindow* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL); });
        EXPECT_EQ(ChooseSpeciesDialog(), 0);
    }
    GuiTable.rows = 0;
    GuiTable.first[0] = GuiTable.first[1] = GuiTable.first[2] = nullptr;
    EXPECT_FALSE(watchdog.Bitten());
}
