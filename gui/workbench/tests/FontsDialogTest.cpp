// Settings > Fonts & Colors: a proportional font refused for the fixed
// role with its message, a fixed-width one stored, written to the fonts
// file and applied; the menus are given back when the dialog closes.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/FontsDialog.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

using namespace vek;

namespace {
struct Script {
    std::vector<std::function<bool()>> steps;
    std::size_t next = 0;
};
gboolean RunScript(gpointer data) {
    auto* s = static_cast<Script*>(data);
    if (s->next < s->steps.size() && s->steps[s->next]()) ++s->next;
    return s->next < s->steps.size();
}
GtkWindow* Saying(const char* text) {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* hit = nullptr;
    for (GList* l = all; l && !hit; l = l->next)
        if (GTK_WIDGET_VISIBLE(GTK_WIDGET(l->data)) &&
            test::FindMessageText(GTK_WIDGET(l->data)).find(text) != std::string::npos)
            hit = GTK_WINDOW(l->data);
    g_list_free(all);
    return hit;
}
} // namespace

TEST(FontsDialog, FixedRoleRefusesAProportionalFontAndStoresAFixedOne) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const auto root = test::MakeScratchHome("vekfonts");
    MainState.Reset();
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
    ASSERT_TRUE(WorkbenchConfig.OpenConfigDirectory());
    ASSERT_EQ(InitGui(), 0);
    ASSERT_NE(BuildMainWindow(), nullptr);
    test::Watchdog watchdog(15000);
    Script script;
    bool refused = false;
    script.steps = {
        [&] {
            GtkWidget* d = SettingsDialogWindow();
            if (!d || !GTK_WIDGET_VISIBLE(d)) return false;
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidgetData(d, "fspacingf")), TRUE);
            gtk_font_selection_set_font_name(GTK_FONT_SELECTION(GetWidgetData(d, "fontselection")), "Sans 10");
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_APPLY);
            return true;
        },
        [&] {
            GtkWindow* w = Saying("You must specify a fixed width font!");
            if (!w) return false;
            refused = true;
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CLOSE);
            return true;
        },
        [&] {
            GtkWidget* d = SettingsDialogWindow();
            gtk_font_selection_set_font_name(GTK_FONT_SELECTION(GetWidgetData(d, "fontselection")), "Monospace 11");
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
            return true;
        },
    };
    g_timeout_add(50, RunScript, &script);
    RunSettingsDialog();
    EXPECT_TRUE(refused);
    EXPECT_EQ(script.next, script.steps.size());
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(SettingsDialogWindow()));
    EXPECT_EQ(WorkbenchConfig.GetFontName('N'), "Monospace 11");
    std::ifstream in(WorkbenchConfig.FontsBackupPath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Monospace 11"), std::string::npos) << text.str();
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(GetWidgetData(MainState.window, "menubar")));
    EXPECT_FALSE(watchdog.Bitten());
    gtk_widget_destroy(MainState.window);
    MainState.Reset();
    test::Drain();
    std::filesystem::remove_all(root);
}
