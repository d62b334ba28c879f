// Widget look-up through parents, attach widgets and "GladeParentKey",
// and the pixmap search rule.
#include "GtkTestEnv.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vek;

namespace {

class PixmapDirs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = fs::temp_directory_path() / ("vekpix" + std::to_string(::getpid()));
        fs::create_directories(root_ / "pixmaps");
        fs::create_directories(root_ / "cwd");
        old_ = fs::current_path();
        fs::current_path(root_ / "cwd");
        ClearPixmapDirectories();
        AddPixmapDirectoryFront((root_ / "pixmaps").string());
    }
    void TearDown() override {
        if (!test::GtkReady()) return;
        fs::current_path(old_);
        ClearPixmapDirectories();
        fs::remove_all(root_);
    }
    void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    std::string Found(const char* name) {
        char* p = FindPixmapFile(name);
        std::string r = p ? p : "";
        g_free(p);
        return r;
    }
    fs::path root_, old_;
};

} // namespace

TEST_F(PixmapDirs, SearchRule) {
    Touch(root_ / "pixmaps" / "only.xpm");
    Touch(root_ / "pixmaps" / "both.png");
    Touch(root_ / "cwd" / "both.png");
    Touch(root_ / "cwd" / "here.png");
    Touch(root_ / "pixmaps" / "anim.gif.png");
    fs::create_directories(root_ / "pixmaps" / "d.x");
    Touch(root_ / "pixmaps" / "d.x" / "pic");
    struct Case { const char* name; std::string expected; };
    const Case cases[] = {
        {"only", (root_ / "pixmaps" / "only.xpm").string()},
        {"both", (root_ / "pixmaps" / "both.png").string()},
        {"here", "./here.png"},
        {"anim.gif", ""},          // another extension is never extended
        {"d.x/pic", (root_ / "pixmaps" / "d.x" / "pic").string()}, // dot in a directory part
        {"missing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Found(c.name), c.expected);
    }
}

TEST_F(PixmapDirs, LoadPixbufFallsBackToBuiltInImage) {
    std::ofstream(root_ / "pixmaps" / "broken.png") << "not a png";
    GdkPixbuf* reference = FallbackPixbuf();
    const char* names[] = {nullptr, "", "nothing-here", "broken.png"};
    for (const char* n : names) {
        SCOPED_TRACE(n ? n : "(null)");
        GdkPixbuf* p = LoadPixbuf(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(p), gdk_pixbuf_get_width(reference));
        EXPECT_EQ(gdk_pixbuf_get_height(p), gdk_pixbuf_get_height(reference));
        g_object_unref(p);
    }
    GdkPixbufAnimation* a = LoadAnimation("nothing-here");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(gdk_pixbuf_animation_is_static_image(a));
    g_object_unref(a);
    g_object_unref(reference);
}

TEST_F(PixmapDirs, RegisteredStockIconShowsTheFile) {
    GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 7, 5);
    gdk_pixbuf_fill(red, 0xff000000);
    ASSERT_TRUE(gdk_pixbuf_save(red, (root_ / "pixmaps" / "close.png").c_str(), "png", nullptr, nullptr));
    g_object_unref(red);
    RegisterStockIcon("   ");
    GtkStockItem item;
    EXPECT_FALSE(gtk_stock_lookup("   ", &item));
    RegisterStockIcon("close.png");
    EXPECT_TRUE(gtk_stock_lookup("close.png", &item));
    GtkIconSet* set = gtk_icon_factory_lookup_default("close.png");
    ASSERT_NE(set, nullptr);
}

TEST(LookupWidget, ClimbsParentsAttachWidgetsAndGladeParent) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    GtkWidget* button = gtk_button_new_with_label("x");
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(window), "thebutton", button);

    GtkWidget* menu = gtk_menu_new();
    GtkWidget* item = gtk_menu_item_new_with_label("popup");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_menu_attach_to_widget(GTK_MENU(menu), button, nullptr);

    GtkWidget* child = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(child), keys::GladeParentKey, window);

    EXPECT_EQ(LookupWidget(button, "thebutton"), button);
    EXPECT_EQ(LookupWidget(item, "thebutton"), button);
    EXPECT_EQ(LookupWidget(child, "thebutton"), button);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LookupWidget(button, "nosuch"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Widget not found: nosuch\n");

    GObject* plain = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_set_data_full(G_OBJECT(window), "notwidget", plain, g_object_unref);
    EXPECT_EQ(GetWidgetData(window, "notwidget"), nullptr);
    EXPECT_EQ(GetWidgetData(window, "thebutton"), button);
    EXPECT_EQ(GetWidgetData(nullptr, "thebutton"), nullptr);
    EXPECT_EQ(GetObjectData(nullptr, "x"), nullptr);
    gtk_widget_destroy(child);
    gtk_widget_destroy(window);
}

TEST(BusyAnimation, RestoresThePreviousPicture) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    StartBusyAnimation(window); // no "smiley": nothing happens
    StopBusyAnimation(window);
    GdkPixbuf* before = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 20);
    GtkWidget* image = gtk_image_new_from_pixbuf(before);
    g_object_set_data(G_OBJECT(window), keys::Smiley, image);
    gtk_container_add(GTK_CONTAINER(window), image);
    StartBusyAnimation(window);
    EXPECT_NE(gtk_image_get_pixbuf(GTK_IMAGE(image)), before);
    StopBusyAnimation(window);
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(image)), before);
    g_object_unref(before);
    gtk_widget_destroy(window);
}
