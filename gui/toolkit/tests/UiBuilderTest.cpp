// Action groups from item tables: paths, duplicates, hidden items, icon
// images, toggles with and without their handler.
#include "GtkTestEnv.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/UiBuilder.h"

#include <gtest/gtest.h>

using namespace vek;

namespace {
int Activations = 0;
void CountActivation(GtkAction*, gpointer) { ++Activations; }

std::string PathOf(GtkWidget* window, const char* name) {
    auto* action = static_cast<GObject*>(g_object_get_data(G_OBJECT(window), name));
    if (!action) return "(none)";
    return static_cast<const char*>(g_object_get_data(action, keys::Path));
}
} // namespace

TEST(UiBuilder, PathsFollowLevels) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const UiItemRecord table[] = {
        {0, 1, "A", "_A", "tip A", nullptr, nullptr, nullptr, -1, 1, 0},
        {1, 1, "B", "_B", "tip B", nullptr, G_CALLBACK(CountActivation), nullptr, 0, 1, 0},
        {1, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0},
        {1, 1, "C", "_C", nullptr, nullptr, nullptr, nullptr, 0, 1, 0},
        {2, 1, "C1", "C1", nullptr, nullptr, nullptr, nullptr, 0, 1, 0},
        {0, 1, "D", "_D", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
        {1, 3, "E", "E", nullptr, nullptr, G_CALLBACK(CountActivation), nullptr, 0, 1, 1},
        {2, 1, "F", "F", nullptr, nullptr, nullptr, nullptr, 0, 1, 0},
        {0, -1, "G", "G", nullptr, nullptr, G_CALLBACK(CountActivation), nullptr, 0, 1, 0},
        {0, 1, "B", "dup", nullptr, nullptr, nullptr, nullptr, 0, 1, 0},
        {0, 101, "H", "H", nullptr, "nosuchicon.png", nullptr, nullptr, 0, 1, 0},
    };
    GtkActionGroup* group = BuildActionGroup(w, G_N_ELEMENTS(table), table, "MenuBar");
    struct Case { const char* name; const char* path; };
    const Case cases[] = {{"A", "/MenuBar/A"},  {"B", "/MenuBar/A/B"},  {"C", "/MenuBar/A/C"},
                          {"C1", "/MenuBar/A/C/C1"}, {"D", "/MenuBar/D"}, {"E", "/MenuBar/D/E"},
                          {"F", "/MenuBar/D/E/F"}, {"G", "/MenuBar/G"}, {"H", "/MenuBar/H"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathOf(w, c.name), c.path);
    }
    GtkAction* b = gtk_action_group_get_action(group, "B");
    EXPECT_STREQ(gtk_action_get_label(b), "_B"); // the first record of a name wins
    EXPECT_FALSE(gtk_action_get_sensitive(gtk_action_group_get_action(group, "D")));
    GtkAction* g = gtk_action_group_get_action(group, "G");
    EXPECT_FALSE(gtk_action_get_visible(g));
    ASSERT_NE(g_object_get_data(G_OBJECT(g), keys::Handler), nullptr); // hidden still has its callback
    EXPECT_NE(g_object_get_data(G_OBJECT(w), "iconH"), nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(w), "iconA"), nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(b), keys::MainWindow), w);

    GtkAction* e = gtk_action_group_get_action(group, "E");
    EXPECT_TRUE(GetToggleState(e));
    Activations = 0;
    SetToggleState(e, false, true);
    EXPECT_EQ(Activations, 0);
    EXPECT_FALSE(GetToggleState(e));
    SetToggleState(e, true, false);
    EXPECT_EQ(Activations, 1);
    gtk_widget_destroy(w);
}

TEST(UiBuilder, MenuBarAndItemOperations) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const UiItemRecord table[] = {
        {0, 1, "File", "_File", "File ops", nullptr, nullptr, nullptr, -1, 1, 0},
        {1, 1, "Open", "_Open", "Open a file", nullptr, G_CALLBACK(CountActivation), nullptr, -1, 0, 0},
        {0, 1, "Help", "_Help", "Help", nullptr, nullptr, nullptr, -1, 1, 0},
        {0, 3, "Tog", "Tog", "Toggle", nullptr, nullptr, nullptr, 0, 1, 0},
    };
    BuildActionGroup(w, G_N_ELEMENTS(table), table, "MenuBar");
    GtkUIManager* ui = gtk_ui_manager_new();
    gtk_ui_manager_insert_action_group(ui, GTK_ACTION_GROUP(g_object_get_data(G_OBJECT(w), keys::ActionGroup)), 0);
    g_object_set_data_full(G_OBJECT(w), keys::UiManager, ui, g_object_unref);
    GtkWidget* bar = BuildMenuBar(w,
                                  "<ui><menubar name='MenuBar'><menu action='File'><menuitem action='Open'/></menu>"
                                  "<menu action='Help'/></menubar></ui>",
                                  ui);
    ASSERT_NE(bar, nullptr);
    SetProxyTooltips(w, 3, table);
    GtkWidget* help = gtk_ui_manager_get_widget(ui, "/MenuBar/Help");
    EXPECT_TRUE(gtk_menu_item_get_right_justified(GTK_MENU_ITEM(help)));
    GtkAction* open = GTK_ACTION(g_object_get_data(G_OBJECT(w), "Open"));
    GtkWidget* proxy = FindActionProxy(open, nullptr);
    ASSERT_NE(proxy, nullptr);
    gchar* tip = gtk_widget_get_tooltip_text(proxy);
    EXPECT_STREQ(tip, "Open a file");
    g_free(tip);
    Activations = 0;
    ActivateItem(open); // insensitive: made sensitive first
    EXPECT_EQ(Activations, 1);
    GtkWidget* plain = gtk_label_new("x");
    char* label = GetItemLabel(plain);
    EXPECT_STREQ(label, " ");
    g_free(label);
    label = GetItemLabel(open);
    EXPECT_STREQ(label, "_Open");
    g_free(label);
    EXPECT_FALSE(GetToggleState(nullptr));
    gtk_widget_destroy(plain);
    // A description that does not parse is reported and the build goes on.
    EXPECT_EQ(BuildToolbar(w, "<ui><toolbar name='tb'>", ui, "tb", false), nullptr);
    gtk_widget_destroy(w);
}

TEST(Labels, WeightCodesAndEntryWidths) {
    struct W { float code; int weight; };
    for (const auto& c : {W{1.1f, 900}, W{2.0f, 800}, W{1.0f, 700}, W{0.5f, -1}, W{3.0f, 800}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(WeightForCode(c.code), c.weight);
    }
    EXPECT_EQ(NumericEntryWidth(-5, 100, 2), 6);
    EXPECT_EQ(NumericEntryWidth(-1000, 5, 0), 5);
    EXPECT_EQ(NumericEntryWidth(0.85, 4, 2), 4);
}

TEST(Labels, ScaledFonts) {
    PangoFontDescription* base = pango_font_description_from_string("Sans 10");
    struct S { float factor; int weight; int size; };
    for (const auto& c : {S{0.8f, PANGO_WEIGHT_NORMAL, 10 * PANGO_SCALE}, S{1.2f, 700, 12 * PANGO_SCALE},
                          S{2.5f, 800, 25 * PANGO_SCALE}}) {
        SCOPED_TRACE(c.factor);
        PangoFontDescription* f = NewScaledFont(base, c.factor);
        EXPECT_EQ(pango_font_description_get_weight(f), c.weight);
        EXPECT_EQ(pango_font_description_get_size(f), c.size);
        pango_font_description_free(f);
    }
    pango_font_description_free(base);
}

TEST(Labels, EntriesSpinsAndScales) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* entry = NewLabelledEntry(nullptr, "_File", "fileentry", false, true, false);
    GtkWidget* box = GTK_WIDGET(g_object_get_data(G_OBJECT(entry), "box"));
    ASSERT_NE(box, nullptr);
    GtkWidget* browse = GTK_WIDGET(g_object_get_data(G_OBJECT(entry), "browse"));
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(browse), "entry"), entry);
    EXPECT_EQ(g_object_get_data(G_OBJECT(entry), "preview"), nullptr);
    GtkWidget* noLabel = NewLabelledSpinButton(nullptr, 2, false, -5, 100, 1, 0.5);
    EXPECT_EQ(g_object_get_data(G_OBJECT(noLabel), "label"), nullptr);
    GtkWidget* spin = GTK_WIDGET(g_object_get_data(G_OBJECT(noLabel), "spin"));
    EXPECT_EQ(gtk_entry_get_width_chars(GTK_ENTRY(spin)), 6);
    GtkWidget* owner = gtk_vbox_new(FALSE, 0);
    GtkWidget* scale = NewLabelledScale(owner, owner, "Radius", false, nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(owner), "box_Radius"), owner);
    EXPECT_NE(g_object_get_data(G_OBJECT(scale), "label"), nullptr);
    for (GtkWidget* w : {box, noLabel, owner}) {
        g_object_ref_sink(w);
        gtk_widget_destroy(w);
        g_object_unref(w);
    }
}
