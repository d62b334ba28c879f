// The site editor's rules, and the dialog left through OK and through its
// close box.
#include "GtkTestEnv.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/OccupancyEditor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vek;

TEST(OccupancyEditor, RowsAgainstTheCellContentAndTheSum) {
    const std::vector<std::string> cell{"Fe", "Co", "O"};
    const struct {
        std::array<std::string, 5> species;
        std::array<float, 5> occ;
        bool ok;
        std::vector<std::string> says;
    } cases[] = {
        {{"Fe", "co", "", "", ""}, {0.6f, 0.4f, 0, 0, 0}, true, {}},
        {{"Fe", "Co", "", "", ""}, {0.6f, 0.5f, 0, 0, 0}, false, {"Total occupancy must be less than 1"}},
        {{"Fe", "Ni", "", "", ""}, {0.5f, 0.5f, 0, 0, 0}, false, {"Species Ni not in unit cell content"}},
        {{"Fe", "", "", "", ""}, {1.0f, 0.3f, 0, 0, 0}, false, {"A species must be specified"}},
        {{"Fe", "O", "", "", ""}, {1.2f, 0.0f, 0, 0, 0}, false,
         {"Occupancy must be less or equal than 1", "Occupancy must be greather than 0"}},
        {{"Fe", "", "", "", ""}, {1.0f, 0.0f, 0, 0, 0}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.species[1] + " " + std::to_string(c.occ[1]));
        std::vector<std::string> messages;
        EXPECT_EQ(CheckOccupancyRows(c.species, c.occ, cell, messages), c.ok);
        EXPECT_EQ(messages, c.says);
    }
}

TEST(OccupancyEditor, OkWithValidEntriesAndTheCloseBox) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    MainState.guiUp = 1;
    char fe[] = "Fe", co[] = "Co";
    GuiTable.rows = 2;
    GuiTable.first[0] = fe;
    GuiTable.first[1] = co;
    char species[25];
    std::memset(species, ' ', sizeof species);
    std::memcpy(species, "Fe", 2);
    float occ[5] = {1.0f, 0, 0, 0, 0};
    {
        test::Responder ok([](GtkWindow* w) {
            gtk_entry_set_text(GTK_ENTRY(GetWidgetData(GTK_WIDGET(w), "occ0")), "0.6");
            gtk_entry_set_text(GTK_ENTRY(GetWidgetData(GTK_WIDGET(w), "at1")), "Co");
            gtk_entry_set_text(GTK_ENTRY(GetWidgetData(GTK_WIDGET(w), "occ1")), "0.4");
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "ok")));
        });
        EXPECT_EQ(EditAtomOccupancies("Fe1", species, occ, 1, 3, 5), 1);
        EXPECT_EQ(ok.SeenTitle(), "Atom Fe1");
    }
    EXPECT_FLOAT_EQ(occ[0], 0.6f);
    EXPECT_FLOAT_EQ(occ[1], 0.4f);
    EXPECT_EQ(std::string(species + 5, 2), "Co");
    {
        test::Responder close([](GtkWindow* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT); });
        EXPECT_EQ(EditAtomOccupancies("Fe1", species, occ, 2, 3, 5), 0);
    }
    GuiTable.rows = 0;
    GuiTable.first[0] = GuiTable.first[1] = nullptr;
    MainState.guiUp = 0;
    EXPECT_FALSE(watchdog.Bitten());
}
