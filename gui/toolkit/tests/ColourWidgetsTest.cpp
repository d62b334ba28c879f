// Colour swatches keep their colour in 16-bit channels; version parsing;
// combo activation emits "changed" unless blocked.
#include "GtkTestEnv.h"
#include "gui/toolkit/ColourWidgets.h"

#include <gtest/gtest.h>

using namespace vek;

TEST(ColourWidgets, StoredColourRoundTrip) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    GtkWidget* s = NewColourSwatch(c, "Pick", nullptr, nullptr, "C");
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(s), "green")), 32767);
    float back[4];
    GetStoredColour(s, back);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_NEAR(back[1], 0.49999, 1e-5);
    EXPECT_FLOAT_EQ(back[2], 0.0f);
    EXPECT_FLOAT_EQ(back[3], 1.0f);
    GetStoredColour(nullptr, back);
    EXPECT_FLOAT_EQ(back[3], 0.0f);
    // The colour dialog: OK stores alpha 1; Cancel keeps the colour.
    const float half[4] = {0.2f, 0.4f, 0.6f, 0.3f};
    SetStoredColour(s, half);
    test::Responder cancel([](GtkWindow* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL); });
    PickColour(s, "Pick");
    GetStoredColour(s, back);
    EXPECT_NEAR(back[3], 0.3f, 1e-4);
    test::Responder ok([](GtkWindow* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK); });
    PickColour(s, "Pick");
    GetStoredColour(s, back);
    EXPECT_FLOAT_EQ(back[3], 1.0f);
    EXPECT_NEAR(back[1], 0.4f, 1e-3);
    gtk_widget_destroy(s);
}

TEST(ColourWidgets, SwatchPixbuf) {
    const float c[3] = {0.0f, 0.0f, 1.0f};
    GdkPixbuf* p = MakeColourSwatch(c);
    ASSERT_EQ(gdk_pixbuf_get_width(p), 16);
    const guchar* px = gdk_pixbuf_get_pixels(p);
    int stride = gdk_pixbuf_get_rowstride(p);
    EXPECT_EQ(px[3], 0); // corner transparent
    const guchar* mid = px + 8 * stride + 8 * 4;
    EXPECT_EQ(mid[0], 0);
    EXPECT_EQ(mid[2], 255);
    EXPECT_EQ(mid[3], 255);
    g_object_unref(p);
}

TEST(ColourWidgets, VersionParts) {
    struct Case { const char* text; int major, minor; };
    for (const auto& c : {Case{"17.10", 17, 10}, Case{"17", 0, 0}, Case{"3.2.1", 3, 2}, Case{"3.20", 3, 20}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVersionMajor(c.text), c.major);
        EXPECT_EQ(ParseVersionMinor(c.text), c.minor);
    }
}

namespace {
int Changes = 0, LastItem = -5;
void OnChange(GtkWidget*, int item) {
    ++Changes;
    LastItem = item;
}
} // namespace

TEST(ColourWidgets, ComboActivation) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    Changes = 0;
    GtkWidget* none = NewTextCombo({"a", "b"}, OnChange, -1);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(none)), -1);
    GtkWidget* combo = NewTextCombo({"a", "b", "c"}, OnChange, 1);
    EXPECT_EQ(Changes, 0); // not at creation
    SetComboActive(combo, 1, false);
    EXPECT_EQ(LastItem, 1);
    EXPECT_GE(Changes, 1); // emitted although 1 was already active
    int before = Changes;
    SetComboActive(combo, 2, true);
    EXPECT_EQ(Changes, before);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), 2);
    gtk_widget_destroy(none);
    gtk_widget_destroy(combo);
}
