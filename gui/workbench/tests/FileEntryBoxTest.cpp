// The file entry box: its parts under their keys, the hidden preview of a
// negative kind, the browse button changing into the entry's folder before
// the caller's handler runs; and the green info frame.
#include "GtkTestEnv.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/FileEntryBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace vek;

namespace {
std::string CwdAtHandler;
void RecordCwd(GtkButton*, gpointer) { CwdAtHandler = fs::current_path().string(); }
} // namespace

TEST(FileEntryBox, PartsPreviewAndBrowse) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* column = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    GtkWidget* hidden = NewFileEntryBox("povray.png", "_Structure file", G_CALLBACK(RecordCwd), nullptr, -1, 'v');
    GtkWidget* shown = NewFileEntryBox(nullptr, "", nullptr, nullptr, 2, 'h');
    gtk_box_pack_start(GTK_BOX(column), hidden, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), shown, FALSE, FALSE, 0);
    gtk_widget_show_all(window);
    for (const char* key : {"box1", "label", "box2", "entry", "preview", "browse"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(GetWidgetData(hidden, key), nullptr);
    }
    EXPECT_TRUE(GTK_IS_VBOX(hidden));
    EXPECT_EQ(GetWidgetData(shown, "label"), nullptr); // no caption
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(GetWidgetData(hidden, "preview")));
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(GetWidgetData(shown, "preview")));
    GtkWidget* entry = GetWidgetData(hidden, "entry");
    GtkWidget* browse = GetWidgetData(hidden, "browse");
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(entry)));
    EXPECT_EQ(GetWidgetData(browse, "entry"), entry);
    EXPECT_EQ(GetWidgetData(browse, "father"), hidden);

    const fs::path cwd = fs::current_path();
    const fs::path folder = fs::path(::testing::TempDir()) / ("vekentry" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // An empty entry leaves the working directory alone.
    CwdAtHandler.clear();
    gtk_button_clicked(GTK_BUTTON(browse));
    EXPECT_EQ(CwdAtHandler, cwd.string());
    gtk_entry_set_text(GTK_ENTRY(entry), (folder / "data.hkl").c_str());
    gtk_button_clicked(GTK_BUTTON(browse));
    EXPECT_EQ(fs::path(CwdAtHandler), fs::canonical(folder));
    fs::current_path(cwd);
    fs::remove_all(folder);

    GtkWidget* frame = NewInfoFrame("Install alien programs in Korvan");
    GtkWidget* label = GetWidgetData(frame, "label");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Install alien programs in Korvan");
    EXPECT_EQ(gtk_frame_get_shadow_type(GTK_FRAME(frame)), GTK_SHADOW_ETCHED_OUT);
    gtk_widget_destroy(frame);
    gtk_widget_destroy(window);
}
