// The "Missing data" dialog driven from a timer: Accept of P 21/c fixes
// alpha and gamma, an empty and a non-number cell entry keep the dialog
// open with their message, a whole cell is handed back.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MissingDataDialog.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vek;

namespace {

GtkWindow* VisibleWindow(const std::function<bool(GtkWindow*)>& test) {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* hit = nullptr;
    for (GList* l = all; l && !hit; l = l->next)
        if (GTK_WIDGET_VISIBLE(GTK_WIDGET(l->data)) && test(GTK_WINDOW(l->data))) hit = GTK_WINDOW(l->data);
    g_list_free(all);
    return hit;
}

GtkWindow* Titled(const char* title) {
    return VisibleWindow([title](GtkWindow* w) {
        const char* t = gtk_window_get_title(w);
        return t && std::string(t) == title;
    });
}

struct Script {
    std::vector<std::function<bool()>> steps; // a step answers false to be tried again
    std::size_t next = 0;
    std::vector<std::string> messages;
};

gboolean RunScript(gpointer data) {
    auto* s = static_cast<Script*>(data);
    if (s->next >= s->steps.size()) return FALSE;
    if (s->steps[s->next]()) ++s->next;
    return s->next < s->steps.size();
}

void Set(GtkWidget* dialog, const char* key, const char* text) {
    gtk_entry_set_text(GTK_ENTRY(GetWidgetData(dialog, key)), text);
}

} // namespace

TEST(MissingDataDialog, AcceptFixesTheFamilyAndBadCellsKeepItOpen) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const auto root = test::MakeScratchHome("vekmissing");
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv)); // the symmetry library's path
    test::Watchdog watchdog(15000);
    Script script;
    GtkWidget* dialog = nullptr;
    std::string cellMessage;
    bool alphaFixed = false, betaEditable = false;
    auto closeMessage = [&script](const char* text) {
        return [&script, text]() {
            GtkWindow* w = VisibleWindow([text](GtkWindow* x) {
                return test::FindMessageText(GTK_WIDGET(x)).find(text) != std::string::npos;
            });
            if (!w) return false;
            script.messages.push_back(test::FindMessageText(GTK_WIDGET(w)));
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CLOSE);
            return true;
        };
    };
    script.steps = {
        [&] {
            GtkWindow* w = Titled("Missing data");
            if (!w) return false;
            dialog = GTK_WIDGET(w);
            Set(dialog, "entry_spg", "P 21/c");
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(dialog, "accept0")));
            cellMessage = gtk_label_get_text(GTK_LABEL(GetWidgetData(dialog, "CellPar")));
            alphaFixed = std::string(gtk_entry_get_text(GTK_ENTRY(GetWidgetData(dialog, "alpha:")))) == "90" &&
                         !gtk_editable_get_editable(GTK_EDITABLE(GetWidgetData(dialog, "alpha:")));
            betaEditable = gtk_editable_get_editable(GTK_EDITABLE(GetWidgetData(dialog, "beta:")));
            Set(dialog, "a:", "7.773");
            Set(dialog, "b:", "8.722");
            Set(dialog, "beta:", "103");
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK); // c: empty
            return true;
        },
        closeMessage("You must specify a value for c:"),
        [&] {
            Set(dialog, "c:", "ten");
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            return true;
        },
        closeMessage("is not a number"),
        [&] {
            Set(dialog, "c:", "10.86");
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            return true;
        },
    };
    g_timeout_add(50, RunScript, &script);
    int status = 5;
    float values[13];
    for (float& v : values) v = -1.0f;
    RunMissingDataDialog(status, values, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(script.next, script.steps.size());
    EXPECT_EQ(cellMessage, "Crystal family: Monoclinic, Spacegroup number: 14, unique axis b");
    EXPECT_TRUE(alphaFixed);
    EXPECT_TRUE(betaEditable);
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_FLOAT_EQ(values[0], 7.773f);
    EXPECT_FLOAT_EQ(values[2], 10.86f);
    EXPECT_FLOAT_EQ(values[3], 90.0f);
    EXPECT_FLOAT_EQ(values[4], 103.0f);
    EXPECT_FALSE(watchdog.Bitten());
    std::filesystem::remove_all(root);
}

namespace {
int WizardAccepts = 0;
void OnWizardAccept(GtkButton*, gpointer page) {
    if (GetWidgetData(GTK_WIDGET(page), "entry_spg")) ++WizardAccepts;
}
} // namespace

TEST(MissingDataDialog, WizardFormOfThePanel) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* page = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), page);
    GtkWidget* box = BuildSpaceGroupCellPanel(page, G_CALLBACK(OnWizardAccept), std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
    EXPECT_EQ(GetWidgetData(page, "vbox"), box);
    gtk_widget_show_all(window);
    for (const char* key : {"spaceg_box", "spaceg_hbox", "radio_space", "radio_search", "radio_find", "radio_scan",
                            "crystfam", "space_group", "entry_spg", "accept0", "cell_param", "CellPar", "a:", "err_gamma:",
                            "Volume:"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(GetWidgetData(page, key), nullptr);
    }
    GtkWidget* space = GetWidgetData(page, "radio_space");
    GtkWidget* search = GetWidgetData(page, "radio_search");
    GtkWidget* scan = GetWidgetData(page, "radio_scan");
    GtkWidget* family = GetWidgetData(page, "crystfam");
    GtkWidget* symbols = GetWidgetData(page, "spaceg_hbox");
    EXPECT_TRUE(GTK_IS_RADIO_BUTTON(space));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(space)));
    EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(family)); // the search frame starts insensitive
    EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(GetWidgetData(page, "cell_param")));
    gchar* first = gtk_combo_box_get_active_text(GTK_COMBO_BOX(family));
    EXPECT_STREQ(first, "Automatic");
    g_free(first);
    // The search: its frame on, the symbol's off; a scan leaves the family aside.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(search), TRUE);
    EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(family));
    EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(symbols));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan), TRUE);
    EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(family));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(space), TRUE);
    EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(symbols));
    WizardAccepts = 0;
    gtk_button_clicked(GTK_BUTTON(GetWidgetData(page, "accept0")));
    EXPECT_EQ(WizardAccepts, 1);
    gtk_widget_destroy(window);
}
