// The level-colour grid: a click on its bottom-right swatch, Escape, a
// click outside and closing, each through synthetic events.
#include "GtkTestEnv.h"
#include "gui/workbench/ColourGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <gdk/gdkkeysyms.h>

using namespace vek;

namespace {

struct Pending {
    GtkWidget* top;
    std::function<void(GtkWidget* popup)> act;
};

gboolean ActOnPopup(gpointer data) {
    auto* p = static_cast<Pending*>(data);
    auto* popup = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(p->top), "popwin"));
    if (!popup || !GTK_WIDGET_VISIBLE(popup)) return TRUE;
    p->act(popup);
    return FALSE;
}

void Press(GtkWidget* target, double xRoot, double yRoot) {
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(target->window));
    e->button.button = 1;
    e->button.x_root = xRoot;
    e->button.y_root = yRoot;
    e->button.time = GDK_CURRENT_TIME;
    gtk_widget_event(target, e);
    gdk_event_free(e);
}

} // namespace

TEST(ColourGrid, ChoiceEscapeClickOutsideAndClose) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_hbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(top), box);
    GtkWidget* swatch = AddLevelColourButton(box, 376);
    gtk_widget_show_all(top);
    test::Drain();
    EXPECT_EQ(SwatchColourNumber(swatch), 376);

    // The bottom-right swatch of the grid is colour 389.
    Pending choose{top, [](GtkWidget* popup) {
                       auto* s = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(popup), "15"));
                       Press(s, 0, 0);
                   }};
    g_timeout_add(30, ActOnPopup, &choose);
    EXPECT_EQ(OnColourSwatchClicked(swatch), 389);
    EXPECT_EQ(SwatchColourNumber(swatch), 389);
    EXPECT_EQ(g_object_get_data(G_OBJECT(top), "popwin"), nullptr);

    // Escape, a click outside the grid and closing leave the colour alone.
    const std::function<void(GtkWidget*)> ways[] = {
        [](GtkWidget* popup) {
            GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
            e->key.window = GDK_WINDOW(g_object_ref(popup->window));
            e->key.keyval = GDK_Escape;
            gtk_widget_event(popup, e);
            gdk_event_free(e);
        },
        [](GtkWidget* popup) { Press(popup, -500, -500); },
        [](GtkWidget* popup) {
            GdkEvent* e = gdk_event_new(GDK_DELETE);
            e->any.window = GDK_WINDOW(g_object_ref(popup->window));
            gtk_widget_event(popup, e);
            gdk_event_free(e);
        },
    };
    int i = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(i++);
        Pending leave{top, way};
        g_timeout_add(30, ActOnPopup, &leave);
        EXPECT_EQ(OnColourSwatchClicked(swatch), -1);
        EXPECT_EQ(SwatchColourNumber(swatch), 389);
    }
    EXPECT_FALSE(watchdog.Bitten());
    gtk_widget_destroy(top);
}
