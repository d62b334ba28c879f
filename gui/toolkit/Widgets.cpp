// Widget look-up, object data, pixmap search and images.
#include "gui/toolkit/Widgets.h"
#include "gui/toolkit/Keys.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vek {

namespace {

std::vector<std::string> PixmapDirs;
GtkWidget* MainWindowForIcons = nullptr;
GObject* RememberedBusyImage = nullptr;

// The built-in picture shown where an image file is missing: a grey frame
// with a red cross, 16 x 16.
const char* FallbackXpm[] = {
    "16 16 3 1",
    "  c None",
    ". c #808080",
    "x c #C00000",
    "................",
    ".              .",
    ". xx        xx .",
    ".  xx      xx  .",
    ".   xx    xx   .",
    ".    xx  xx    .",
    ".     xxxx     .",
    ".      xx      .",
    ".     xxxx     .",
    ".    xx  xx    .",
    ".   xx    xx   .",
    ".  xx      xx  .",
    ". xx        xx .",
    ".              .",
    ".              .",
    "................",
};

} // namespace

bool IsBlankOrNull(const char* text) {
    if (text == nullptr) return true;
    for (const char* p = text; *p; ++p)
        if (!std::strchr(" \t\v\r\n", *p)) return false;
    return true;
}

GtkWidget* LookupWidget(GtkWidget* widget, const char* name) {
    GtkWidget* current = widget;
    while (current) {
        GtkWidget* next = GTK_IS_MENU(current) ? gtk_menu_get_attach_widget(GTK_MENU(current))
                                               : gtk_widget_get_parent(current);
        if (!next) next = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(current), keys::GladeParentKey));
        if (!next) break;
        current = next;
    }
    GtkWidget* found = current ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(current), name)) : nullptr;
    if (!found) std::printf("Widget not found: %s\n", name);
    return found;
}

GtkWidget* GetWidgetData(gpointer object, const char* key) {
    if (!object) return nullptr;
    gpointer data = g_object_get_data(G_OBJECT(object), key);
    if (data && GTK_IS_WIDGET(data)) return GTK_WIDGET(data);
    return nullptr;
}

gpointer GetObjectData(gpointer object, const char* key) {
    return object ? g_object_get_data(G_OBJECT(object), key) : nullptr;
}

gpointer GetObjectText(gpointer object, const char* key) { return GetObjectData(object, key); }

char* GetWorkingDirectory() {
    char* dir = g_get_current_dir();
    std::size_t n = std::strlen(dir);
    if (n > 1 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) dir[n - 1] = '\0';
    return dir;
}

void AddPixmapDirectoryFront(const std::string& dir) { PixmapDirs.insert(PixmapDirs.begin(), dir); }
void ClearPixmapDirectories() { PixmapDirs.clear(); }

char* FindPixmapFile(const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    std::string base = name;
    bool extended = std::strchr(name, '.') == nullptr;
    std::string tried = extended ? base + ".png" : base;
    std::vector<std::string> dirs = PixmapDirs;
    dirs.push_back(".");
    for (int pass = 0; pass < (extended ? 2 : 1); ++pass) {
        if (pass == 1) tried = base + ".xpm";
        for (const auto& d : dirs) {
            std::string path = d + "/" + tried;
            if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return g_strdup(path.c_str());
        }
    }
    g_warning("Couldn't find pixmap file: %s\n", tried.c_str());
    return nullptr;
}

GdkPixbuf* FallbackPixbuf() { return gdk_pixbuf_new_from_xpm_data(FallbackXpm); }

GdkPixbuf* LoadPixbuf(const char* name) {
    if (name == nullptr || *name == '\0') return FallbackPixbuf();
    char* path = FindPixmapFile(name);
    if (!path) return FallbackPixbuf();
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
    if (!pixbuf) {
        std::fprintf(stderr, "Failed to load pixbuf file: %s: %s\n", path, error ? error->message : "");
        if (error) g_error_free(error);
        g_free(path);
        return FallbackPixbuf();
    }
    g_free(path);
    return pixbuf;
}

GdkPixbufAnimation* LoadAnimation(const char* name) {
    char* path = FindPixmapFile(name);
    if (path) {
        GError* error = nullptr;
        GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(path, &error);
        g_free(path);
        if (anim) return anim;
        g_warning("Error loading file: %s", error ? error->message : "");
        if (error) g_error_free(error);
    }
    GdkPixbuf* fallback = FallbackPixbuf();
    GdkPixbufSimpleAnim* simple = gdk_pixbuf_simple_anim_new(gdk_pixbuf_get_width(fallback),
                                                             gdk_pixbuf_get_height(fallback), 1.0f);
    gdk_pixbuf_simple_anim_add_frame(simple, fallback);
    g_object_unref(fallback);
    return GDK_PIXBUF_ANIMATION(simple);
}

GtkWidget* NewImageFromFile(const char* name) {
    char* path = (name && *name) ? FindPixmapFile(name) : nullptr;
    if (!path) return gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_BUTTON);
    GtkWidget* image = gtk_image_new_from_file(path);
    g_free(path);
    return image;
}

GtkWidget* NewImageOnlyButton(const char* name) {
    GtkWidget* button = gtk_button_new();
    GtkWidget* image = NewImageFromFile(name);
    gtk_container_add(GTK_CONTAINER(button), image);
    gtk_widget_show(image);
    gtk_widget_show(button);
    return button;
}

GtkWidget* NewImageButton(const char* mnemonic, const char* name) {
    GtkWidget* button = mnemonic ? gtk_button_new_with_mnemonic(mnemonic) : gtk_button_new();
    gtk_button_set_image(GTK_BUTTON(button), NewImageFromFile(name));
    gtk_widget_show(button);
    return button;
}

GtkWidget* NewToolImageButton(const char* icon) {
    GtkWidget* button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    GtkWidget* image = (icon && std::strchr(icon, '.') == nullptr)
                           ? gtk_image_new_from_stock(icon, GTK_ICON_SIZE_LARGE_TOOLBAR)
                           : NewImageFromFile(icon);
    gtk_container_add(GTK_CONTAINER(button), image);
    gtk_widget_show(image);
    return button;
}

void RegisterStockIcon(const char* name) {
    if (IsBlankOrNull(name)) return;
    GtkStockItem item{};
    item.stock_id = g_strdup(name);
    gtk_stock_add(&item, 1);
    g_free(item.stock_id);
    GtkIconFactory* factory = gtk_icon_factory_new();
    gtk_icon_factory_add_default(factory);
    GdkPixbuf* pixbuf = LoadPixbuf(name);
    GtkIconSet* set = gtk_icon_set_new_from_pixbuf(pixbuf);
    gtk_icon_factory_add(factory, name, set);
    g_object_unref(pixbuf);
    gtk_icon_set_unref(set);
    g_object_unref(factory);
}

void SetToolkitMainWindow(GtkWidget* window) { MainWindowForIcons = window; }
GtkWidget* ToolkitMainWindow() { return MainWindowForIcons; }

void SetMainWindowIcon() {
    GdkPixbuf* icon = LoadPixbuf("mr-vek");
    if (MainWindowForIcons) gtk_window_set_icon(GTK_WINDOW(MainWindowForIcons), icon);
    GList* list = g_list_append(nullptr, icon);
    gtk_window_set_default_icon_list(list);
    g_list_free(list);
    g_object_unref(icon);
}

GdkPixmap* LoadSplashPixmap(GtkWidget* widget, GdkBitmap** mask) {
    GdkPixbuf* pixbuf = LoadPixbuf("veksplash.png");
    GdkPixmap* pixmap = nullptr;
    gdk_pixbuf_render_pixmap_and_mask_for_colormap(pixbuf, gtk_widget_get_colormap(widget), &pixmap, mask, 1);
    g_object_unref(pixbuf);
    return pixmap;
}

void StartBusyAnimation(GtkWidget* window) {
    GtkWidget* smiley = GetWidgetData(window, keys::Smiley);
    if (!smiley || !GTK_IS_IMAGE(smiley)) return;
    GdkPixbufAnimation* anim = LoadAnimation("smil5.gif");
    if (RememberedBusyImage) g_object_unref(RememberedBusyImage);
    RememberedBusyImage = nullptr;
    GtkImage* image = GTK_IMAGE(smiley);
    if (gtk_image_get_storage_type(image) == GTK_IMAGE_PIXBUF)
        RememberedBusyImage = G_OBJECT(g_object_ref(gtk_image_get_pixbuf(image)));
    else if (gtk_image_get_storage_type(image) == GTK_IMAGE_ANIMATION)
        RememberedBusyImage = G_OBJECT(g_object_ref(gtk_image_get_animation(image)));
    if (gdk_pixbuf_animation_is_static_image(anim))
        gtk_image_set_from_pixbuf(image, gdk_pixbuf_animation_get_static_image(anim));
    else
        gtk_image_set_from_animation(image, anim);
    g_object_unref(anim);
}

void StopBusyAnimation(GtkWidget* window) {
    GtkWidget* smiley = GetWidgetData(window, keys::Smiley);
    if (!smiley || !GTK_IS_IMAGE(smiley) || !RememberedBusyImage) return;
    GtkImage* image = GTK_IMAGE(smiley);
    if (GDK_IS_PIXBUF_ANIMATION(RememberedBusyImage)) {
        auto* anim = GDK_PIXBUF_ANIMATION(RememberedBusyImage);
        if (gdk_pixbuf_animation_is_static_image(anim))
            gtk_image_set_from_pixbuf(image, gdk_pixbuf_animation_get_static_image(anim));
        else
            gtk_image_set_from_animation(image, anim);
    } else if (GDK_IS_PIXBUF(RememberedBusyImage)) {
        gtk_image_set_from_pixbuf(image, GDK_PIXBUF(RememberedBusyImage));
    }
}

gboolean ReturnTrue(...) { return TRUE; }

} // namespace vek
